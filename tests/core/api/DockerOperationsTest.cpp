// The container, image, volume, network, prune and disk-usage operations against a fake engine:
// the exact requests they send, and the answers a real engine can't be made to give.
#include "core/api/DockerAPIClient.h"
#include "core/api/DockerAPIError.h"
#include "core/api/DockerImageReference.h"
#include "fakes/FakeEngineClient.h"
#include "fakes/LogFrame.h"
#include "support/DockerAPIErrorOf.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace tidewell {
namespace {

using namespace std::chrono_literals;
using testing::apiErrorOf;
using testing::FakeReply;
using Sent = testing::TimeoutRecordingTransport::Sent;
using testing::logFrame;

class DockerOperationsTest : public ::testing::Test, protected testing::FakeEngineClient {
protected:
    DockerOperationsTest() {
        engine.setHandler([](const testing::FakeRequest&) { return FakeReply::answer(204, ""); });
    }

    // The request line that `call` sends.
    std::string requestOf(const std::function<void()>& call) {
        const std::size_t before = engine.requests().size();
        call();
        const auto all = sent();
        EXPECT_EQ(all.size(), before + 1);
        return all.empty() ? "" : all.back();
    }
};

TEST_F(DockerOperationsTest, EveryExchangeIsGivenItsOperationsTimeLimit) {
    // Quick calls allow 5 s; life-cycle calls, which may take the engine long, and log reads,
    // which may be long (25 s for a 30 MiB log), 120 s; calls that last as long as the engine
    // works (pull) none at all.
    const std::map<std::string, std::string> answers = {
        {"/_ping", "OK"},
        {"/version", R"({"Version":"4.3.1","ApiVersion":"1.41","Os":"linux","Arch":"amd64"})"},
        {"/info", R"({"ServerVersion":"4.3.1"})"},
        {"/containers/json?all=1", "[]"},
        {"/images/json", "[]"},
        {"/containers/abc/json", R"({"Id":"abc","Name":"/web"})"},
        {"/images/nginx%3Alatest/json", "{}"},
        {"/containers/prune", "{}"},
        {"/images/prune", "{}"},
        {"/volumes/prune", "{}"},
        {"/volumes", R"({"Volumes":[]})"},
        {"/volumes/create", R"({"Name":"data"})"},
        {"/networks", "[]"},
        {"/networks/create", R"({"Id":"n1"})"},
        {"/system/df", "{}"},
    };
    engine.setHandler([&answers](const testing::FakeRequest& request) {
        const auto answer = answers.find(request.target);
        return answer == answers.end() ? FakeReply::answer(200, "")
                                       : FakeReply::json(200, answer->second);
    });
    const std::optional<std::chrono::nanoseconds> none;
    const std::pair<std::function<void()>, std::vector<Sent>> cases[] = {
        {[&] { client.ping(); }, {{"GET /_ping", 5s}}},
        {[&] { client.health(); }, {{"GET /_ping", 5s}, {"GET /version", 5s}, {"GET /info", 5s}}},
        {[&] { client.listContainers(true); }, {{"GET /containers/json?all=1", 5s}}},
        {[&] { client.listImages(); }, {{"GET /images/json", 5s}}},
        {[&] { client.startContainer("abc"); }, {{"POST /containers/abc/start", 120s}}},
        {[&] { client.stopContainer("abc"); }, {{"POST /containers/abc/stop", 120s}}},
        {[&] { client.restartContainer("abc"); }, {{"POST /containers/abc/restart", 120s}}},
        {[&] { client.removeContainer("abc", true); }, {{"DELETE /containers/abc?force=1", 120s}}},
        {[&] { client.inspectContainer("abc"); }, {{"GET /containers/abc/json", 5s}}},
        {[&] { client.containerLogs("abc", 500); },
         {{"GET /containers/abc/logs?stdout=1&stderr=1&tail=500", 120s}}},
        {[&] { client.pruneContainers(); }, {{"POST /containers/prune", 5s}}},
        {[&] { client.pullImage("nginx"); },
         {{"POST /images/create?fromImage=nginx&tag=latest", none}}},
        {[&] { client.removeImage("nginx:latest", true); },
         {{"DELETE /images/nginx%3Alatest?force=1", 5s}}},
        {[&] { client.inspectImage("nginx:latest"); }, {{"GET /images/nginx%3Alatest/json", 5s}}},
        {[&] { client.pruneImages(); }, {{"POST /images/prune", 5s}}},
        {[&] { client.listVolumes(); }, {{"GET /volumes", 5s}}},
        {[&] { client.createVolume("data"); }, {{"POST /volumes/create", 5s}}},
        {[&] { client.removeVolume("data", false); }, {{"DELETE /volumes/data", 5s}}},
        {[&] { client.pruneVolumes(); }, {{"POST /volumes/prune", 5s}}},
        {[&] { client.listNetworks(); }, {{"GET /networks", 5s}}},
        {[&] { client.createNetwork("n"); }, {{"POST /networks/create", 5s}}},
        {[&] { client.removeNetwork("n1"); }, {{"DELETE /networks/n1", 120s}}},
        {[&] { client.diskUsage(); }, {{"GET /system/df", 5s}}},
    };
    for (const auto& [call, expected] : cases) {
        const std::size_t before = transport->sent().size();
        call();
        const auto all = transport->sent();
        EXPECT_EQ(std::vector<Sent>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  expected);
    }
}

TEST_F(DockerOperationsTest, ContainerOperationsSendTheirRequests) {
    engine.setHandler([](const testing::FakeRequest& request) {
        if (request.target.starts_with("/containers/json")) {
            return FakeReply::json(200, R"([{"Id":"a"}])");
        }
        if (request.target.ends_with("/json")) {
            return FakeReply::json(200, R"({"Id":"abc","Name":"/web"})");
        }
        if (request.target.ends_with("/prune")) {
            return FakeReply::json(200, R"({"ContainersDeleted":["a"],"SpaceReclaimed":3})");
        }
        return FakeReply::answer(204, "");
    });
    EXPECT_EQ(requestOf([&] { client.listContainers(true); }), "GET /containers/json?all=1");
    EXPECT_EQ(requestOf([&] { client.listContainers(false); }), "GET /containers/json");
    EXPECT_EQ(requestOf([&] { client.startContainer("abc"); }), "POST /containers/abc/start");
    EXPECT_EQ(requestOf([&] { client.stopContainer("abc"); }), "POST /containers/abc/stop");
    EXPECT_EQ(requestOf([&] { client.restartContainer("abc"); }), "POST /containers/abc/restart");
    EXPECT_EQ(requestOf([&] { client.removeContainer("abc", true); }),
              "DELETE /containers/abc?force=1");
    EXPECT_EQ(requestOf([&] { client.removeContainer("abc", false); }),
              "DELETE /containers/abc?force=0");
    EXPECT_EQ(requestOf([&] { EXPECT_EQ(client.inspectContainer("abc").name, "web"); }),
              "GET /containers/abc/json");
    EXPECT_EQ(requestOf([&] {
                  EXPECT_EQ(client.pruneContainers(), (DockerPruneResult{3, {"a"}}));
              }),
              "POST /containers/prune");
    // An id is encoded like any other text, so it can never reach past its path segment.
    EXPECT_EQ(requestOf([&] { client.startContainer("a/../b?x#\r\n"); }),
              "POST /containers/a%2F..%2Fb%3Fx%23%0D%0A/start");
    EXPECT_EQ(requestOf([&] { client.removeContainer("web-1_a.b", true); }),
              "DELETE /containers/web-1_a.b?force=1");
}

// 304 is the engine's "already in that state": what the caller asked for holds. Any other
// refusal, a container that is gone among them, is a failure.
TEST_F(DockerOperationsTest, AlreadyInTheStateAskedForIsASuccess) {
    const std::vector<std::function<void()>> changes{[&] { client.startContainer("abc"); },
                                                     [&] { client.stopContainer("abc"); },
                                                     [&] { client.restartContainer("abc"); }};
    const std::pair<int, const char*> refusals[] = {{404, "no such container"},
                                                    {409, "container is paused"}};
    for (const auto& change : changes) {
        engine.enqueue(FakeReply::answer(304, ""));
        EXPECT_NO_THROW(change());
        for (const auto& [status, message] : refusals) {
            engine.enqueue(
                FakeReply::json(status, std::string(R"({"message":")") + message + "\"}"));
            EXPECT_EQ(apiErrorOf(change), DockerAPIError::httpStatus(status, std::string(message)));
        }
    }
}

TEST_F(DockerOperationsTest, LogsAskForBothStreamsAndTheTail) {
    engine.setHandler([](const testing::FakeRequest&) {
        return FakeReply::answer(200, logFrame(1, "out\n") + logFrame(2, "err\n"));
    });
    EXPECT_EQ(client.containerLogs("abc", std::nullopt), "out\nerr\n");
    client.containerLogs("abc", 500);
    client.containerLogs("abc", 0);
    client.containerLogs("abc", -1);
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"GET /containers/abc/logs?stdout=1&stderr=1",
                                        "GET /containers/abc/logs?stdout=1&stderr=1&tail=500",
                                        "GET /containers/abc/logs?stdout=1&stderr=1&tail=0",
                                        "GET /containers/abc/logs?stdout=1&stderr=1&tail=-1"}));
}

TEST_F(DockerOperationsTest, LogFramesWhoseHeadersStraddleReadsAreWholeAgain) {
    // 3-byte pieces put every frame header across several reads, and the chunk boundaries fall
    // inside headers too.
    const std::string stream = logFrame(1, "first line\n") + logFrame(2, "") +
                               logFrame(2, "oops\n") + logFrame(1, std::string(9000, 'x'));
    engine.enqueue(FakeReply::answer(200, stream).dripped(3, std::chrono::milliseconds(0)));
    engine.enqueue(FakeReply::chunked(
        200, {stream.substr(0, 5), stream.substr(5, 14), stream.substr(19, 4), stream.substr(23)}));
    const std::string expected = "first line\noops\n" + std::string(9000, 'x');
    EXPECT_EQ(client.containerLogs("abc", std::nullopt), expected);
    EXPECT_EQ(client.containerLogs("abc", std::nullopt), expected);
}

TEST_F(DockerOperationsTest, PlainTextLogsFallBackToTheWholeText) {
    // A container with a terminal, or an engine that does not multiplex, sends plain text.
    engine.enqueue(FakeReply::text(200, "hello from a terminal\r\nsecond line\r\n"));
    engine.enqueue(FakeReply::text(200, "short"));
    engine.enqueue(FakeReply::answer(200, logFrame(1, "complete") + "\x01\x00\x00"));
    engine.enqueue(FakeReply::text(200, "caf\xC3 \xFF"));
    EXPECT_EQ(client.containerLogs("a", std::nullopt), "hello from a terminal\r\nsecond line\r\n");
    EXPECT_EQ(client.containerLogs("a", std::nullopt), "short");
    EXPECT_EQ(client.containerLogs("a", std::nullopt), logFrame(1, "complete") + "\x01\x00\x00");
    EXPECT_EQ(client.containerLogs("a", std::nullopt), "caf\xEF\xBF\xBD \xEF\xBF\xBD");
}

TEST_F(DockerOperationsTest, OneUndecodableElementFailsTheWholeList) {
    const std::pair<const char*, std::function<void()>> lists[] = {
        {R"([{"Id":"a"},{"Names":["/b"]}])", [&] { client.listContainers(true); }},
        {R"([{"Id":"a","Created":1.5}])", [&] { client.listContainers(true); }},
        {R"([{"Id":"n","Name":"n"},{"Id":"m"}])", [&] { client.listNetworks(); }},
        {R"({"Volumes":[{"Name":"v"},{"Driver":"local"}]})", [&] { client.listVolumes(); }},
        {R"({"Volumes":{"Name":"v"}})", [&] { client.listVolumes(); }},
        {R"([{"Name":"v"}])", [&] { client.listVolumes(); }},
        {R"({"Images":[],"Volumes":[{"Size":1}]})", [&] { client.diskUsage(); }},
        {R"({"SpaceReclaimed":"12"})", [&] { client.pruneVolumes(); }},
        {R"({"Warning":""})", [&] { client.createNetwork("n"); }},
        {R"({"Driver":"local"})", [&] { client.createVolume("v"); }},
        {R"({"Architecture":["amd64"]})", [&] { client.inspectImage("i"); }},
        {R"(not json)", [&] { client.listImages(); }},
    };
    for (const auto& [answer, call] : lists) {
        engine.enqueue(FakeReply::json(200, answer));
        EXPECT_EQ(apiErrorOf(call), DockerAPIError::invalidResponseBody()) << answer;
    }
}

// A listing well under the answer limit whose elements are not records: the decoding error
// arrives, the listing is not read into a tree whole (that took gigabytes for 240 MB).
TEST_F(DockerOperationsTest, AListingOfNumbersFailsAsUndecodable) {
    std::string numbers = "[0";
    while (numbers.size() < 16 * 1000 * 1000) {
        numbers += ",0";
    }
    numbers += "]";
    engine.setHandler(
        [&numbers](const testing::FakeRequest&) { return FakeReply::json(200, numbers); });
    const std::function<void()> lists[] = {[&] { client.listContainers(true); },
                                           [&] { client.listImages(); },
                                           [&] { client.listNetworks(); }};
    for (const auto& list : lists) {
        EXPECT_EQ(apiErrorOf(list), DockerAPIError::invalidResponseBody());
    }
}

// A log view lays each line out whole before it draws any of it: a log read gives no line longer
// than one it lays out at once, and says so.
TEST_F(DockerOperationsTest, ALogReadCutsLinesTooLongForALogView) {
    engine.enqueue(FakeReply::answer(200, logFrame(1, "start\n") +
                                              logFrame(1, std::string(1024 * 1024, 'x')) +
                                              logFrame(2, "\nend\n")));
    EXPECT_EQ(client.containerLogs("abc", 500),
              "[1 line longer than 16 KiB is cut short.]\nstart\n" + std::string(16 * 1024, 'x') +
                  "\u2026 [line cut: 1.0 MB in all]\nend\n");
    engine.enqueue(FakeReply::answer(200, logFrame(1, "one\ntwo\nthree\n")));
    EXPECT_EQ(client.containerLogs("abc", 500, {9, 100}),
              "[Only the last 9 bytes of the log are shown.]\nthree\n");
}

TEST_F(DockerOperationsTest, VolumeOperationsEncodeTheNameAndForceOnlyWhenAsked) {
    engine.enqueue(FakeReply::json(200, R"({"Volumes":null})"));
    engine.enqueue(FakeReply::json(200, R"({})"));
    EXPECT_TRUE(client.listVolumes().empty());
    EXPECT_TRUE(client.listVolumes().empty());
    EXPECT_EQ(requestOf([&] { client.removeVolume("my data", false); }),
              "DELETE /volumes/my%20data");
    EXPECT_EQ(requestOf([&] { client.removeVolume("my data", true); }),
              "DELETE /volumes/my%20data?force=1");
    EXPECT_EQ(requestOf([&] { client.removeVolume("caf\xC3\xA9:1@x", false); }),
              "DELETE /volumes/caf%C3%A9%3A1%40x");

    engine.enqueue(FakeReply::json(201, R"({"Name":"my data","Driver":"local","Labels":{}})"));
    EXPECT_EQ(client.createVolume("my data"),
              (DockerVolumeSummary{"my data", "local", std::nullopt, std::nullopt}));
    const auto create = engine.requests().back();
    EXPECT_EQ(create.method + " " + create.target, "POST /volumes/create");
    EXPECT_EQ(create.body, R"({"Name":"my data"})");
    EXPECT_EQ(create.header("Content-Type"), "application/json");

    // A name that is not UTF-8 cannot be written as JSON: nothing is sent.
    const std::size_t before = engine.requests().size();
    const DockerAPIError unencodable = apiErrorOf([&] { client.createVolume("bad\xff"); });
    EXPECT_EQ(unencodable, DockerAPIError::invalidRequestBody());
    EXPECT_EQ(unencodable.message(), "The request could not be encoded.");
    EXPECT_EQ(engine.requests().size(), before);
}

TEST_F(DockerOperationsTest, NetworkOperationsEncodeTheIdAndReturnTheNewId) {
    EXPECT_EQ(requestOf([&] { client.removeNetwork("a/b"); }), "DELETE /networks/a%2Fb");
    engine.enqueue(FakeReply::json(201, R"({"Id":"n1","Warning":"ignored"})"));
    EXPECT_EQ(client.createNetwork("front end"), "n1");
    EXPECT_EQ(engine.requests().back().body, R"({"Name":"front end"})");
    engine.enqueue(FakeReply::json(200, R"([{"Id":"n1","Name":"front end","IPAM":
        {"Config":[{"Subnet":"10.89.1.0/24","Gateway":"10.89.1.1"}]}}])"));
    const auto networks = client.listNetworks();
    ASSERT_EQ(networks.size(), 1u);
    EXPECT_EQ(networks[0].subnet(), "10.89.1.0/24");
    EXPECT_EQ(networks[0].gateway(), "10.89.1.1");
    EXPECT_EQ(sent().back(), "GET /networks");
}

TEST_F(DockerOperationsTest, PrunesAndDiskUsageReadTheirAnswers) {
    engine.enqueue(FakeReply::json(
        200, R"({"ImagesDeleted":[{"Untagged":"a:1"},{"Deleted":"sha256:b"},{}]})"));
    engine.enqueue(FakeReply::json(200, R"({"ContainersDeleted":null,"VolumesDeleted":["vol1"]})"));
    engine.enqueue(FakeReply::json(200, R"({"LayersSize":1024})"));
    EXPECT_EQ(client.pruneImages(), (DockerPruneResult{0, {"a:1", "sha256:b"}}));
    EXPECT_EQ(client.pruneVolumes(), (DockerPruneResult{0, {"vol1"}}));
    const DockerDiskUsage usage = client.diskUsage();
    EXPECT_EQ(usage.layersSize, 1024);
    EXPECT_TRUE(usage.images.empty() && usage.containers.empty() && usage.volumes.empty());
    EXPECT_EQ(sent(), (std::vector<std::string>{"POST /images/prune", "POST /volumes/prune",
                                                "GET /system/df"}));
    for (const auto& request : engine.requests()) {
        EXPECT_TRUE(request.body.empty());
        EXPECT_EQ(request.header("Content-Length"), "");
    }
}

TEST_F(DockerOperationsTest, ImageRemovalAndInspectionEncodeTheReference) {
    EXPECT_EQ(requestOf([&] { client.removeImage("nginx:latest", true); }),
              "DELETE /images/nginx%3Alatest?force=1");
    EXPECT_EQ(requestOf([&] { client.removeImage("nginx:latest", false); }),
              "DELETE /images/nginx%3Alatest?force=0");
    engine.enqueue(FakeReply::json(200, R"({"Architecture":"arm64","Os":"linux","Size":1})"));
    EXPECT_EQ(client.inspectImage("sha256:abc"), (DockerImageDetail{"arm64", "linux"}));
    EXPECT_EQ(sent().back(), "GET /images/sha256%3Aabc/json");
}

TEST_F(DockerOperationsTest, APullSendsTheSplitReferenceEncoded) {
    engine.setHandler([](const testing::FakeRequest&) {
        return FakeReply::json(200, R"({"status":"Download complete"})");
    });
    const std::pair<const char*, const char*> cases[] = {
        {"nginx", "fromImage=nginx&tag=latest"},
        {"nginx:1.27", "fromImage=nginx&tag=1.27"},
        {"library/nginx:1.27-alpine", "fromImage=library%2Fnginx&tag=1.27-alpine"},
        {"localhost:5000/app", "fromImage=localhost%3A5000%2Fapp&tag=latest"},
        {"localhost:5000/app:2", "fromImage=localhost%3A5000%2Fapp&tag=2"},
        {"app@sha256:abc", "fromImage=app&tag=sha256%3Aabc"},
        {"repo/app:1@sha256:abc", "fromImage=repo%2Fapp%3A1&tag=sha256%3Aabc"},
        {"", "fromImage=&tag=latest"},
    };
    for (const auto& [reference, query] : cases) {
        EXPECT_EQ(requestOf([&] { client.pullImage(reference); }),
                  std::string("POST /images/create?") + query);
    }
}

TEST_F(DockerOperationsTest, APullWithAnEmptyTagIsRefusedBeforeAnyRequest) {
    for (const char* reference : {"nginx:", "localhost:5000/app:", "app@"}) {
        EXPECT_THROW(client.pullImage(reference), DockerImageReferenceError) << reference;
    }
    EXPECT_EQ(engine.connectionCount(), 0u);
}

TEST_F(DockerOperationsTest, APullFailsWithTheFirstErrorOfItsStream) {
    const std::string midStreamError =
        R"({"status":"Pulling from library/nginx","id":"latest"})"
        "\r\n"
        R"({"status":"Pulling fs layer","id":"l1"})"
        "\r\n"
        R"({"error":"unexpected EOF","errorDetail":{"message":"unexpected EOF"}})"
        "\r\n"
        R"({"error":"second"})"
        "\r\n"
        R"({"status":"Status: Downloaded newer image"})";
    engine.enqueue(FakeReply::chunked(200, {midStreamError}));
    EXPECT_EQ(apiErrorOf([&] { client.pullImage("nginx"); }),
              DockerAPIError::remoteFailure("unexpected EOF"));

    // Newer engines carry the failure in errorDetail alone.
    engine.enqueue(
        FakeReply::chunked(200, {R"({"status":"Pulling from library/nginx","id":"latest"})"
                                 "\n",
                                 R"({"errorDetail":{"message":"toomanyrequests: rate limit"}})"
                                 "\n"}));
    const DockerAPIError detailOnly = apiErrorOf([&] { client.pullImage("nginx"); });
    EXPECT_EQ(detailOnly, DockerAPIError::remoteFailure("toomanyrequests: rate limit"));
    EXPECT_EQ(detailOnly.message(), "toomanyrequests: rate limit");

    // Refused at once: the status answer, not the stream.
    engine.enqueue(FakeReply::json(404, R"({"message":"repository not found"})"));
    EXPECT_EQ(apiErrorOf([&] { client.pullImage("nope"); }),
              DockerAPIError::httpStatus(404, "repository not found"));
}

TEST_F(DockerOperationsTest, APullReadsArraysAndObjectsSplitAcrossReads) {
    const std::vector<DockerPullEvent> expected{
        {"l1", "Downloading", "[=>   ] 1kB/5kB", std::nullopt},
        {std::nullopt, "Status: Downloaded newer image for {x}", std::nullopt, std::nullopt},
    };
    engine.enqueue(
        FakeReply::json(200, R"([{"id":"l1","status":"Downloading","progress":"[=>   ] 1kB/5kB",)"
                             R"("progressDetail":{"current":1,"total":5}},)"
                             R"({"status":"Status: Downloaded newer image for {x}"}])"));
    EXPECT_EQ(client.pullImage("nginx"), expected);

    const std::string stream = R"({"id":"l1","status":"Downloading","progress":"[=>   ] 1kB/5kB"})"
                               "\n"
                               R"({"status":5})"
                               "\n"
                               R"({"status":"Status: Downloaded newer image for {x}"})"
                               "\n";
    engine.enqueue(
        FakeReply::chunked(200, {stream.substr(0, 10), stream.substr(10, 50), stream.substr(60)})
            .dripped(7, std::chrono::milliseconds(0)));
    EXPECT_EQ(client.pullImage("nginx"), expected);

    engine.enqueue(FakeReply::answer(200, ""));
    EXPECT_TRUE(client.pullImage("nginx").empty());
}

} // namespace
} // namespace tidewell
