#include "core/compose/ComposeProjectDiscovery.h"

#include "core/compose/FileURL.h"
#include "core/support/Sha256.h"
#include "core/support/Text.h"

#include <algorithm>
#include <map>

namespace tidewell {

namespace {

std::optional<std::filesystem::path> resolve(const std::string& path,
                                             const std::optional<std::filesystem::path>& folder) {
    if (path.starts_with('/')) {
        return fileurl::standardized(path);
    }
    // A relative working folder would only mean something against this process's own current
    // folder, which has nothing to do with the project.
    if (!folder || !folder->string().starts_with('/')) {
        return std::nullopt;
    }
    return fileurl::standardized(folder->string() + "/" + path);
}

// Compose writes a project's files into its label joined with ",", so the files of a folder whose
// name holds a comma read back as other paths. A registered stack whose own files read back as
// the same paths is the project it brought up, whatever that reading made of them.
bool readsBackAs(const ComposeStack& stack, const DiscoveredComposeProject& project) {
    std::string label;
    for (const std::filesystem::path& file : stack.composeFiles()) {
        label += (label.empty() ? "" : ",") + fileurl::standardized(file).string();
    }
    if (label.find(',') == std::string::npos) {
        return false;
    }
    DiscoveredComposeProject written = project;
    written.configFiles = ComposeProjectDiscovery::parseConfigFiles(label);
    return ComposeProjectDiscovery::resolvedFiles(written) ==
           ComposeProjectDiscovery::resolvedFiles(project);
}

} // namespace

std::vector<std::string> ComposeProjectDiscovery::parseConfigFiles(std::string_view value) {
    std::vector<std::string> paths;
    for (const std::string& piece : text::split(value, ",")) {
        const std::size_t first = piece.find_first_not_of(" \t");
        if (first == std::string::npos) {
            continue;
        }
        const std::size_t last = piece.find_last_not_of(" \t");
        paths.push_back(piece.substr(first, last - first + 1));
    }
    return paths;
}

std::vector<DiscoveredComposeProject>
ComposeProjectDiscovery::discover(const std::vector<DockerContainerSummary>& containers) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<const DockerContainerSummary*>> members;
    for (const DockerContainerSummary& container : containers) {
        const std::string* project = container.label(projectLabel);
        if (project == nullptr || project->empty()) {
            continue;
        }
        auto& list = members[*project];
        if (list.empty()) {
            order.push_back(*project);
        }
        list.push_back(&container);
    }
    std::vector<DiscoveredComposeProject> projects;
    projects.reserve(order.size());
    for (const std::string& name : order) {
        DiscoveredComposeProject project;
        project.name = name;
        bool haveFiles = false;
        for (const DockerContainerSummary* container : members[name]) {
            if (const std::string* files = container->label(configFilesLabel);
                files && !haveFiles) {
                project.configFiles = parseConfigFiles(*files);
                haveFiles = true;
            }
            if (const std::string* folder = container->label(workingDirLabel);
                folder && !project.workingDirectory) {
                project.workingDirectory = std::filesystem::path(*folder);
            }
            if (const std::string* service = container->label(serviceLabel);
                service && std::find(project.services.begin(), project.services.end(), *service) ==
                               project.services.end()) {
                project.services.push_back(*service);
            }
            if (container->state && text::lowercased(*container->state) == "running") {
                project.hasRunningContainer = true;
            }
        }
        projects.push_back(std::move(project));
    }
    return projects;
}

std::vector<std::filesystem::path>
ComposeProjectDiscovery::resolvedFiles(const DiscoveredComposeProject& project) {
    std::vector<std::filesystem::path> files;
    for (const std::string& path : project.configFiles) {
        if (auto resolved = resolve(path, project.workingDirectory)) {
            files.push_back(std::move(*resolved));
        }
    }
    return files;
}

std::optional<std::filesystem::path>
ComposeProjectDiscovery::resolvedPrimaryFile(const DiscoveredComposeProject& project) {
    if (project.configFiles.empty()) {
        return std::nullopt;
    }
    return resolve(project.configFiles.front(), project.workingDirectory);
}

Uuid ComposeProjectDiscovery::deterministicID(const DiscoveredComposeProject& project) {
    std::string text = project.name;
    text.push_back('\0');
    if (const auto primary = resolvedPrimaryFile(project)) {
        text += primary->string();
    }
    const auto digest = sha256(text);
    Uuid id;
    std::copy_n(digest.begin(), id.bytes.size(), id.bytes.begin());
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

std::optional<ComposeStack>
ComposeProjectDiscovery::stack(const DiscoveredComposeProject& project) {
    std::vector<std::filesystem::path> files = resolvedFiles(project);
    if (files.empty()) {
        return std::nullopt;
    }
    std::filesystem::path main = std::move(files.front());
    files.erase(files.begin());
    return ComposeStack(deterministicID(project), project.name, std::move(main), std::move(files));
}

std::vector<ComposeStack>
ComposeProjectDiscovery::merge(const std::vector<ComposeStack>& registered,
                               const std::vector<DiscoveredComposeProject>& discovered) {
    std::vector<ComposeStack> stacks = registered;
    for (const DiscoveredComposeProject& project : discovered) {
        const auto primary = resolvedPrimaryFile(project);
        const bool covered =
            std::any_of(registered.begin(), registered.end(), [&](const ComposeStack& stack) {
                return stack.name == project.name &&
                       (!primary ||
                        fileurl::standardized(stack.fileURL).string() == primary->string() ||
                        readsBackAs(stack, project));
            });
        if (covered) {
            continue;
        }
        if (auto stack = ComposeProjectDiscovery::stack(project)) {
            stacks.push_back(std::move(*stack));
        }
    }
    return stacks;
}

} // namespace tidewell
