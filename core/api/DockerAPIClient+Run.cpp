#include "core/api/DockerAPIClient.h"
#include "core/api/DockerLogDemultiplexer.h"
#include "core/api/DockerLogText.h"

namespace tidewell {

namespace {

// The create request: the image, its command when one is given (otherwise the image's own runs),
// both output streams attached, no terminal, and nothing else.
std::string createBody(std::string_view image, const std::vector<std::string>& command) {
    try {
        json::Json body = json::Json::object();
        body["Image"] = image;
        if (!command.empty()) {
            body["Cmd"] = command;
        }
        body["AttachStdout"] = true;
        body["AttachStderr"] = true;
        body["Tty"] = false;
        return body.dump();
    } catch (const json::Json::exception&) {
        // Text that is not UTF-8 cannot be written as JSON.
        throw DockerAPIError::invalidRequestBody();
    }
}

struct ContainerCreateResponse {
    std::string id;
    static ContainerCreateResponse fromJson(const json::Json& value) {
        return {json::requiredString(value, "Id")};
    }
};

struct ContainerWaitResponse {
    std::int64_t statusCode = 0;
    static ContainerWaitResponse fromJson(const json::Json& value) {
        return {json::requiredInt64(value, "StatusCode")};
    }
};

} // namespace

DockerRunResult DockerAPIClient::run(std::string_view image,
                                     const std::vector<std::string>& command) const {
    const std::string body = createBody(image, command);
    const std::string id =
        decode<ContainerCreateResponse>(request("POST", "/containers/create", body, quickTimeout))
            .id;
    const std::string path = "/containers/" + pathEncoded(id);
    const std::string removal = path + "?force=1";

    // Once the container exists, every failing step removes it before its error goes on; the
    // removal's own outcome is never reported.
    const auto cleanUp = [&] {
        try {
            request("DELETE", removal, std::nullopt, quickTimeout);
        } catch (...) {
        }
    };

    std::int64_t exitCode = 0;
    std::string output;
    try {
        request("POST", path + "/start", std::nullopt, quickTimeout);
        // The wait returns when the container has stopped, however long that takes. When it
        // fails the container is removed too, as after every other failing step, rather than
        // left behind.
        exitCode = decode<ContainerWaitResponse>(
                       request("POST", path + "/wait", std::nullopt, std::nullopt))
                       .statusCode;
        // The output goes to a text card as the log views' text does, with the same bounds: a
        // run that printed one endless line must not hold the window while it is laid out.
        DockerHTTPResponse logs = request("GET", path + "/logs?stdout=1&stderr=1", std::nullopt,
                                          logsTimeout, DockerAnswerKind::logs);
        output = DockerLogText::bounded(decodeLogs(std::move(logs.body)));
        // A failed final removal fails the run, although the container ran to its end.
        request("DELETE", removal, std::nullopt, quickTimeout);
    } catch (...) {
        cleanUp();
        throw;
    }
    return DockerRunResult{id, exitCode, std::move(output)};
}

} // namespace tidewell
