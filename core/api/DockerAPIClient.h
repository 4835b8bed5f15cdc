#pragma once

#include "core/api/DockerAPITransport.h"
#include "core/api/DockerAnswerLimits.h"
#include "core/api/DockerContainerDetail.h"
#include "core/api/DockerContainerSummary.h"
#include "core/api/DockerDiskUsage.h"
#include "core/api/DockerHTTPResponse.h"
#include "core/api/DockerImageDetail.h"
#include "core/api/DockerImageSummary.h"
#include "core/api/DockerJson.h"
#include "core/api/DockerLogText.h"
#include "core/api/DockerNetworkSummary.h"
#include "core/api/DockerPruneResult.h"
#include "core/api/DockerPullEvent.h"
#include "core/api/DockerRetryPolicy.h"
#include "core/api/DockerRunResult.h"
#include "core/api/DockerVolumeSummary.h"
#include "core/api/RuntimeHealthSnapshot.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// The pause between two attempts of a retrying request. It throws CancellationError when the
// stop token is triggered before the delay is over.
using DockerRetrySleep = std::function<void(std::chrono::nanoseconds delay, std::stop_token)>;

// The one object through which the system talks to a Docker Engine API.
//
// Synchronous and blocking: every call runs its exchanges on the caller's thread. Its state (the
// transport and the retry policy) is fixed at creation, and each exchange opens its own
// connection, so one client may be used from any number of threads at once.
//
// Errors come in three families, told apart by type: UnixSocketError (transport),
// DockerHTTPParseError (malformed answer) and DockerAPIError (the client's own).
//
// Endpoint groups live in their own files (DockerAPIClient+Group.cpp); each one builds its
// requests with request(), requestWithRetry() and decode() below and encodes whatever text
// goes into a path with pathEncoded().
class DockerAPIClient {
public:
    using Timeout = DockerAPITransport::Timeout;
    // The time-out of quick calls; life-cycle calls use 120 s, other calls that wait on the engine
    // (a pull, a wait for a container) none.
    static constexpr std::chrono::seconds quickTimeout{5};
    static constexpr std::chrono::seconds lifecycleTimeout{120};
    // A log read waits on the engine, which took 25 s for a 30 MiB log; past this an engine that
    // hangs or drips ends the read instead of keeping it open for good.
    static constexpr std::chrono::seconds logsTimeout{120};

    DockerAPIClient(std::string socketPath, DockerRetryPolicy retryPolicy,
                    DockerRetrySleep sleep = {}, DockerAnswerLimits answerLimits = {});
    DockerAPIClient(std::shared_ptr<const DockerAPITransport> transport,
                    DockerRetryPolicy retryPolicy, DockerRetrySleep sleep = {},
                    DockerAnswerLimits answerLimits = {});

    const DockerAPITransport& transport() const { return *transport_; }
    const DockerRetryPolicy& retryPolicy() const { return retryPolicy_; }
    const DockerAnswerLimits& answerLimits() const { return answerLimits_; }

    // ---- System (DockerAPIClient+System.cpp) ----

    // Ping, version and info, each retried under the policy, one after another.
    RuntimeHealthSnapshot health(std::stop_token stop = {}) const;
    // One "GET /_ping" with a 5-second time-out, never retried: true exactly when the body,
    // trimmed, is "OK". Any other 2xx body is false; failures throw.
    bool ping() const;

    // ---- Containers (DockerAPIClient+Containers.cpp) ----
    // Container ids are percent-encoded like every other text that goes into a path.

    // "/containers/json" (with "?all=1" when `all`), retried under the policy.
    std::vector<DockerContainerSummary> listContainers(bool all, std::stop_token stop = {}) const;
    // Start, stop and restart allow 120 s; an answer of 304 (already in that state) is success.
    void startContainer(std::string_view id) const;
    void stopContainer(std::string_view id) const;
    void restartContainer(std::string_view id) const;
    // The query "?force=1" or "?force=0" is always sent.
    void removeContainer(std::string_view id, bool force) const;
    DockerContainerDetail inspectContainer(std::string_view id) const;
    // Both streams, demultiplexed, within the limits of what a log view takes (DockerLogText);
    // the last `tail` lines when given. The whole read has 120 s.
    std::string containerLogs(std::string_view id, std::optional<std::int64_t> tail,
                              const DockerLogText::Limits& limits = {}) const;
    DockerPruneResult pruneContainers() const;

    // ---- One-shot run (DockerAPIClient+Run.cpp) ----

    // Creates a container of `image` (running `command`, or the image's own command when it is
    // empty), starts it, waits for it to stop, reads its output and removes it. Once the
    // container exists, a failing step removes it before its own error is thrown.
    DockerRunResult run(std::string_view image, const std::vector<std::string>& command) const;

    // ---- Images (DockerAPIClient+Images.cpp) ----

    // "/images/json", retried under the policy.
    std::vector<DockerImageSummary> listImages(std::stop_token stop = {}) const;
    // Pulls a reference as typed and returns every progress event once the engine is done. A
    // reference with an empty tag throws DockerImageReferenceError before any request; an error
    // event in the stream throws DockerAPIError::remoteFailure with its text. No time-out.
    std::vector<DockerPullEvent> pullImage(std::string_view reference) const;
    // A removal by tag of an image with other tags takes only that tag away. `force` is for the
    // command line's sake: podman then removes every container of the image, running or not.
    void removeImage(std::string_view reference, bool force) const;
    DockerImageDetail inspectImage(std::string_view reference) const;
    DockerPruneResult pruneImages() const;

    // ---- Volumes (DockerAPIClient+Volumes.cpp) ----

    std::vector<DockerVolumeSummary> listVolumes() const;
    DockerVolumeSummary createVolume(std::string_view name) const;
    // "?force=1" only when `force`; nothing at all otherwise.
    void removeVolume(std::string_view name, bool force) const;
    DockerPruneResult pruneVolumes() const;

    // ---- Networks (DockerAPIClient+Networks.cpp) ----

    std::vector<DockerNetworkSummary> listNetworks() const;
    // The new network's id.
    std::string createNetwork(std::string_view name) const;
    // Allows 120 s.
    void removeNetwork(std::string_view id) const;

    // ---- Disk usage (DockerAPIClient+DiskUsage.cpp) ----

    DockerDiskUsage diskUsage() const;

    // ---- Building blocks for endpoint groups ----

    // One exchange, never retried. `path` is the request target, query included, written as
    // given: whatever it holds from outside must already be percent-encoded. A body (even an
    // empty one) adds Content-Type and Content-Length. Returns only 2xx answers; any other
    // status throws DockerAPIError::httpStatus with the engine's message. The time-out is a
    // deadline for the whole answer; the answer's kind sets how large it may be
    // (DockerAnswerTooLargeError past that).
    DockerHTTPResponse request(std::string_view method, std::string_view path,
                               std::optional<std::string_view> body, Timeout timeout,
                               DockerAnswerKind kind = DockerAnswerKind::other) const;

    // "GET" of a listing at `path` with a 5-second time-out, tried again under the retry policy
    // when the transport fails transiently. The pause between attempts is the cancellation point.
    DockerHTTPResponse requestWithRetry(std::string_view path, std::stop_token stop = {}) const;

    // "GET" of one resource at `path` with no body and a 5-second time-out, not retried.
    DockerHTTPResponse request(std::string_view path) const;

    // The body decoded as T (a record with `fromJson`, or a list of them); any failure throws
    // DockerAPIError::invalidResponseBody.
    template <typename T> static T decode(const DockerHTTPResponse& response) {
        return decodeDockerJson<T>(response.body);
    }

    // Text for one path segment or query value, percent-encoded byte by byte.
    static std::string pathEncoded(std::string_view text);

    // The request bytes exactly as they are written to the socket.
    static std::string requestBytes(std::string_view method, std::string_view path,
                                    std::optional<std::string_view> body);

    // The engine's message in a failed answer's body: its JSON "message", trimmed, when not
    // empty; otherwise the whole body as text, trimmed, when not empty and at most 500
    // characters; otherwise nothing.
    static std::optional<std::string> failureMessage(std::string_view body);

    // True for the transport failures that a retrying request tries again.
    static bool isTransient(const std::exception& error);

private:
    // "POST" of a prune path with a 5-second time-out (DockerAPIClient+Prune.cpp).
    DockerPruneResult prune(std::string_view path) const;
    // The JSON body {"Name": name}; DockerAPIError::invalidRequestBody when it cannot be written.
    static std::string nameRequestBody(std::string_view name);

    std::shared_ptr<const DockerAPITransport> transport_;
    DockerRetryPolicy retryPolicy_;
    DockerRetrySleep sleep_;
    DockerAnswerLimits answerLimits_;
};

// The pause used unless a client is given another: waits on the monotonic clock and wakes early,
// throwing CancellationError, when the stop token is triggered.
void sleepUnlessStopped(std::chrono::nanoseconds delay, std::stop_token stop);

} // namespace tidewell
