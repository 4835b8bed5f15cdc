#include "core/api/DockerJsonShape.h"

namespace tidewell {

DockerJsonShape DockerJsonShape::scalar() {
    return DockerJsonShape(Kind::scalar);
}

DockerJsonShape
DockerJsonShape::object(std::vector<std::pair<std::string, DockerJsonShape>> members) {
    DockerJsonShape shape(Kind::object);
    for (auto& [key, member] : members) {
        shape.members_.emplace_back(std::move(key),
                                    std::make_shared<const DockerJsonShape>(std::move(member)));
    }
    return shape;
}

DockerJsonShape DockerJsonShape::list(DockerJsonShape element, ElementCheck check) {
    DockerJsonShape shape(Kind::list);
    shape.element_ = std::make_shared<const DockerJsonShape>(std::move(element));
    shape.check_ = check;
    return shape;
}

DockerJsonShape DockerJsonShape::map(DockerJsonShape entry) {
    DockerJsonShape shape(Kind::map);
    shape.element_ = std::make_shared<const DockerJsonShape>(std::move(entry));
    return shape;
}

const DockerJsonShape* DockerJsonShape::member(std::string_view key) const {
    for (const auto& [name, shape] : members_) {
        if (name == key) {
            return shape.get();
        }
    }
    return nullptr;
}

namespace {

using json::Json;

// Receives the parser's events and builds only what the shape keeps. Each open list or object
// has a frame; a frame without a value is one being read through.
class ShapedBuilder {
public:
    explicit ShapedBuilder(const DockerJsonShape& shape) : top_(shape) {}

    Json& root() { return root_; }

    bool null() { return scalar(nullptr); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(Json::number_integer_t value) { return scalar(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(value); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return scalar(value); }
    bool string(Json::string_t& value) { return scalar(std::move(value)); }
    bool binary(Json::binary_t&) { return true; }

    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t& key) {
        Frame& frame = frames_.back();
        frame.slot = nullptr;
        if (frame.value == nullptr) {
            return true;
        }
        const DockerJsonShape* shape = frame.shape->kind() == DockerJsonShape::Kind::map
                                           ? frame.shape->element()
                                           : frame.shape->member(key);
        if (shape != nullptr) {
            // Assigning over an earlier value of the same key keeps the last, as the full tree.
            frame.slot = &(*frame.value)[key];
            frame.slotShape = shape;
        }
        return true;
    }

    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw json::JsonDecodeError("document", error.what());
    }

private:
    struct Frame {
        // The shape this container is built in, and the container; both null when it is only
        // read through or kept empty.
        const DockerJsonShape* shape = nullptr;
        Json* value = nullptr;
        // Whether the container itself went into its parent (kept whole or empty).
        bool placed = false;
        // An object's slot for the member being read, and its shape.
        Json* slot = nullptr;
        const DockerJsonShape* slotShape = nullptr;
        // A list that holds an element of the wrong kind keeps no more elements.
        bool spoiled = false;
    };

    // Where the next value goes and in what shape; nullptr where it is only read through.
    std::pair<Json*, const DockerJsonShape*> nextSlot() {
        if (frames_.empty()) {
            return {&root_, &top_};
        }
        Frame& frame = frames_.back();
        if (frame.value == nullptr) {
            return {nullptr, nullptr};
        }
        if (frame.value->is_array()) {
            if (frame.spoiled) {
                return {nullptr, nullptr};
            }
            frame.value->push_back(nullptr);
            return {&frame.value->back(), frame.shape->element()};
        }
        Json* slot = std::exchange(frame.slot, nullptr);
        return {slot, frame.slotShape};
    }

    // After an element of the innermost list has been placed: a list stops at an element that
    // fails its check.
    void elementPlaced() {
        if (frames_.empty()) {
            return;
        }
        Frame& frame = frames_.back();
        if (frame.value == nullptr || !frame.value->is_array()) {
            return;
        }
        const DockerJsonShape::ElementCheck check = frame.shape->check();
        if (check != nullptr && !check(frame.value->back())) {
            frame.value->erase(frame.value->size() - 1);
            frame.spoiled = true;
        }
    }

    template <typename Value> bool scalar(Value&& value) {
        const auto [slot, shape] = nextSlot();
        if (slot != nullptr) {
            *slot = Json(std::forward<Value>(value));
            elementPlaced();
        }
        return true;
    }

    bool open(bool isList) {
        const auto [slot, shape] = nextSlot();
        Frame frame;
        if (slot != nullptr) {
            *slot = isList ? Json::array() : Json::object();
            frame.placed = true;
            const bool described = isList ? shape->kind() == DockerJsonShape::Kind::list
                                          : shape->kind() == DockerJsonShape::Kind::object ||
                                                shape->kind() == DockerJsonShape::Kind::map;
            if (described) {
                frame.shape = shape;
                frame.value = slot;
            }
        }
        frames_.push_back(frame);
        return true;
    }

    bool close() {
        const Frame frame = frames_.back();
        frames_.pop_back();
        if (frame.spoiled) {
            // No record reads a discarded value, wherever it expects a list.
            *frame.value = Json(Json::value_t::discarded);
        }
        if (frame.placed) {
            elementPlaced();
        }
        return true;
    }

    const DockerJsonShape& top_;
    Json root_;
    std::vector<Frame> frames_;
};

} // namespace

json::Json shapedJsonTree(std::string_view body, const DockerJsonShape& shape) {
    ShapedBuilder builder(shape);
    try {
        Json::sax_parse(body.begin(), body.end(), &builder);
    } catch (const Json::exception& error) {
        throw json::JsonDecodeError("document", error.what());
    }
    return std::move(builder.root());
}

} // namespace tidewell
