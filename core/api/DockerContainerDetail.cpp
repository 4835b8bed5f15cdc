#include "core/api/DockerContainerDetail.h"

#include <vector>

namespace tidewell {

namespace {

std::optional<std::string> detailLabel(const std::map<std::string, std::string>& labels,
                                       const std::string& key) {
    const auto found = labels.find(key);
    if (found == labels.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string trimSlashes(const std::string& text) {
    const auto first = text.find_first_not_of('/');
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of('/');
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<std::string> DockerContainerDetail::composeProject() const {
    return detailLabel(labels, "com.docker.compose.project");
}

std::optional<std::string> DockerContainerDetail::composeService() const {
    return detailLabel(labels, "com.docker.compose.service");
}

DockerContainerDetail DockerContainerDetail::fromJson(const json::Json& answer) {
    json::requireObject(answer, "container inspection");
    DockerContainerDetail detail;
    detail.id = json::requiredString(answer, "Id");
    const auto name = json::optionalString(answer, "Name");
    detail.name = name ? trimSlashes(*name) : detail.id;
    detail.created = json::optionalString(answer, "Created");
    detail.image = json::optionalString(answer, "Image");

    if (const json::Json* state = json::field(answer, "State")) {
        json::requireObject(*state, "State");
        detail.status = json::optionalString(*state, "Status");
        detail.isRunning = json::optionalBool(*state, "Running").value_or(false);
        detail.exitCode = json::optionalInt64(*state, "ExitCode");
        detail.startedAt = json::optionalString(*state, "StartedAt");
        detail.finishedAt = json::optionalString(*state, "FinishedAt");
    }

    if (const json::Json* config = json::field(answer, "Config")) {
        json::requireObject(*config, "Config");
        const auto configImage = json::optionalString(*config, "Image");
        if (!detail.image) {
            detail.image = configImage;
        }
        std::vector<std::string> parts =
            json::optionalStringArray(*config, "Entrypoint").value_or(std::vector<std::string>{});
        for (auto& part :
             json::optionalStringArray(*config, "Cmd").value_or(std::vector<std::string>{})) {
            parts.push_back(std::move(part));
        }
        if (!parts.empty()) {
            std::string joined = parts.front();
            for (std::size_t i = 1; i < parts.size(); ++i) {
                joined += ' ';
                joined += parts[i];
            }
            detail.command = std::move(joined);
        }
        detail.labels = json::optionalStringMap(*config, "Labels")
                            .value_or(std::map<std::string, std::string>{});
    }

    if (const json::Json* hostConfig = json::field(answer, "HostConfig")) {
        json::requireObject(*hostConfig, "HostConfig");
        const auto memory = json::optionalInt64(*hostConfig, "Memory");
        if (memory && *memory > 0) {
            detail.memoryLimitBytes = memory;
        }
    }
    return detail;
}

} // namespace tidewell
