#pragma once

#include "core/support/StrictJson.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidewell {

// The parts of an answer that a record's `fromJson` reads. Reading an answer through its shape
// gives the tree of those parts alone: every other member is read through (and judged) but never
// built, so a large member that nobody reads takes no memory.
class DockerJsonShape {
public:
    // Whether a list element is what the list holds; an element that is not makes the list
    // unreadable, so the rest of it is not built.
    using ElementCheck = bool (*)(const json::Json& element);

    // A value read whole: a scalar. A list or object here is kept empty, which its reader refuses
    // (or, where any value is taken, takes) just as it would the full one.
    static DockerJsonShape scalar();
    // An object of which only `members` are kept, each in its own shape.
    static DockerJsonShape object(std::vector<std::pair<std::string, DockerJsonShape>> members);
    // A list whose elements are kept in `element`'s shape and must pass `check` where given.
    static DockerJsonShape list(DockerJsonShape element, ElementCheck check = nullptr);
    // An object whose every member is kept in `entry`'s shape.
    static DockerJsonShape map(DockerJsonShape entry);

    enum class Kind { scalar, object, list, map };
    Kind kind() const { return kind_; }
    // The shape of an object's member `key`; nullptr where the member is not kept.
    const DockerJsonShape* member(std::string_view key) const;
    // The shape of a list's elements or a map's entries.
    const DockerJsonShape* element() const { return element_.get(); }
    ElementCheck check() const { return check_; }

private:
    explicit DockerJsonShape(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::vector<std::pair<std::string, std::shared_ptr<const DockerJsonShape>>> members_;
    std::shared_ptr<const DockerJsonShape> element_;
    ElementCheck check_ = nullptr;
};

// The tree of the parts of `body` that `shape` keeps. The body is judged exactly as json::parse
// judges it (the same parser reads it), and a key given twice keeps its last value, as in the
// full tree. A list with an element that fails its check is kept as a value that no record reads
// (unless a later value of the same key takes its place), and its remaining elements are only
// read through. Throws json::JsonDecodeError where the body is not JSON.
json::Json shapedJsonTree(std::string_view body, const DockerJsonShape& shape);

// An element check for a list of records: whether the element decodes as one.
template <typename Record> bool decodesAs(const json::Json& element) {
    try {
        static_cast<void>(Record::fromJson(element));
        return true;
    } catch (const json::JsonDecodeError&) {
        return false;
    } catch (const json::Json::exception&) {
        return false;
    }
}

inline bool isJsonString(const json::Json& element) {
    return element.is_string();
}

inline bool isJsonObject(const json::Json& element) {
    return element.is_object();
}

} // namespace tidewell
