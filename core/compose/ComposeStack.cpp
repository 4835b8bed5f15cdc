#include "core/compose/ComposeStack.h"

#include "core/support/Text.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tidewell {

std::filesystem::path ComposeStack::projectDirectory() const {
    return fileURL.parent_path();
}

std::vector<std::filesystem::path> ComposeStack::composeFiles() const {
    std::vector<std::filesystem::path> files;
    files.reserve(1 + overrideFiles.size());
    files.push_back(fileURL);
    files.insert(files.end(), overrideFiles.begin(), overrideFiles.end());
    return files;
}

namespace {

// The user-perceived characters of the text, each as its UTF-8 bytes.
std::vector<std::string> graphemeClusters(const std::string& text) {
    std::vector<std::string> clusters;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        // Without the break rules every scalar counts as one character.
        for (std::size_t offset = 0; offset < text.size();) {
            const std::size_t start = offset;
            text::nextScalar(text, offset);
            clusters.push_back(text.substr(start, offset - start));
        }
        return clusters;
    }
    iterator->setText(unicode);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator->next()) {
        std::string cluster;
        unicode.tempSubStringBetween(start, end).toUTF8String(cluster);
        clusters.push_back(std::move(cluster));
    }
    return clusters;
}

bool isKeptCharacter(const std::string& cluster) {
    if (cluster.size() != 1) {
        return false;
    }
    const char c = cluster[0];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

} // namespace

std::string ComposeStack::suggestedName(const std::filesystem::path& fileURL) {
    const std::filesystem::path folder = fileURL.parent_path();
    std::string folderName = folder.filename().string();
    if (folderName.empty() && !folder.empty()) {
        folderName.push_back('/');
    }
    std::string result;
    bool lastWasReplacement = false;
    for (const std::string& cluster : graphemeClusters(text::lowercased(folderName))) {
        if (isKeptCharacter(cluster)) {
            result += cluster;
            lastWasReplacement = false;
        } else {
            if (!result.empty() && !lastWasReplacement) {
                result.push_back('-');
            }
            lastWasReplacement = true;
        }
    }
    const std::size_t first = result.find_first_not_of('-');
    if (first == std::string::npos) {
        return "stack";
    }
    const std::size_t last = result.find_last_not_of('-');
    return result.substr(first, last - first + 1);
}

} // namespace tidewell
