#include "core/api/DockerVolumeSummary.h"

namespace tidewell {

DockerVolumeSummary DockerVolumeSummary::fromJson(const json::Json& object) {
    json::requireObject(object, "volume");
    DockerVolumeSummary volume;
    volume.name = json::requiredString(object, "Name");
    volume.driver = json::optionalString(object, "Driver");
    volume.mountpoint = json::optionalString(object, "Mountpoint");
    volume.createdAt = json::optionalString(object, "CreatedAt");
    return volume;
}

const DockerJsonShape& DockerVolumeSummary::jsonShape() {
    static const DockerJsonShape shape = DockerJsonShape::object({
        {"Name", DockerJsonShape::scalar()},
        {"Driver", DockerJsonShape::scalar()},
        {"Mountpoint", DockerJsonShape::scalar()},
        {"CreatedAt", DockerJsonShape::scalar()},
    });
    return shape;
}

json::Json DockerVolumeSummary::toJson() const {
    json::Json out = json::Json::object();
    out["Name"] = name;
    if (driver) {
        out["Driver"] = *driver;
    }
    if (mountpoint) {
        out["Mountpoint"] = *mountpoint;
    }
    if (createdAt) {
        out["CreatedAt"] = *createdAt;
    }
    return out;
}

} // namespace tidewell
