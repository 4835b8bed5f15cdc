#include "core/api/DockerAPIClient.h"
#include "core/api/DockerAPIError.h"
#include "core/api/DockerHTTPParseError.h"
#include "core/api/DockerLogText.h"
#include "fakes/FakeEngineClient.h"
#include "fakes/LogFrame.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>

namespace tidewell {
namespace {

using namespace std::chrono_literals;
using testing::FakeReply;
using testing::FakeRequest;
using Sent = testing::TimeoutRecordingTransport::Sent;
using testing::logFrame;

// A fake engine that plays every step of a one-shot run, one of which can be told to fail.
struct ScriptedRun : testing::FakeEngineClient {
    explicit ScriptedRun(std::string failingStep = {}, int deleteFailures = 0) {
        engine.setHandler([this, failingStep, deleteFailures](const FakeRequest& request) {
            const std::string& target = request.target;
            const auto fails = [&](const char* step) { return failingStep == step; };
            if (target == "/containers/create") {
                if (fails("create")) {
                    return FakeReply::json(404, R"({"message":"no such image"})");
                }
                return FakeReply::json(201, fails("create-body") ? R"({"Warnings":[]})"
                                                                 : R"({"Id":"c0ffee"})");
            }
            if (target == "/containers/c0ffee/start") {
                return fails("start") ? FakeReply::json(500, R"({"message":"cannot start"})")
                                      : FakeReply::answer(204, "");
            }
            if (target == "/containers/c0ffee/wait") {
                if (fails("wait")) {
                    return FakeReply::closeWithoutReply();
                }
                return FakeReply::json(200, fails("wait-body") ? R"({"StatusCode":"3"})"
                                                               : R"({"StatusCode":3})");
            }
            if (target == "/containers/c0ffee/logs?stdout=1&stderr=1") {
                if (fails("logs")) {
                    return FakeReply::json(500, R"({"message":"no logs"})");
                }
                if (failingStep == "one-long-line") {
                    return FakeReply::answer(200, logFrame(1, std::string(40000, 'x') + "\n"));
                }
                return FakeReply::answer(200, logFrame(1, "hi\n") + logFrame(2, "err"));
            }
            if (target == "/containers/c0ffee?force=1" && request.method == "DELETE") {
                std::lock_guard lock(mutex);
                if (deletesAnswered++ < deleteFailures) {
                    return FakeReply::json(409, "{\"message\":\"busy " +
                                                    std::to_string(deletesAnswered) + "\"}");
                }
                return FakeReply::answer(204, "");
            }
            return FakeReply::json(404, R"({"message":"unexpected"})");
        });
    }

    std::mutex mutex;
    int deletesAnswered = 0;
};

const std::string kRemove = "DELETE /containers/c0ffee?force=1";
const std::optional<std::chrono::nanoseconds> kNoLimit;

TEST(DockerRunTest, CreatesStartsWaitsReadsTheLogsAndRemoves) {
    ScriptedRun run;
    const DockerRunResult result = run.client.run("localhost/busybox:latest", {"sh", "-c"});
    EXPECT_EQ(result, (DockerRunResult{"c0ffee", 3, "hi\nerr"}));
    EXPECT_EQ(run.sent(),
              (std::vector<std::string>{"POST /containers/create", "POST /containers/c0ffee/start",
                                        "POST /containers/c0ffee/wait",
                                        "GET /containers/c0ffee/logs?stdout=1&stderr=1", kRemove}));
    EXPECT_EQ(json::parse(run.engine.requests().at(0).body),
              json::parse(R"({"Image":"localhost/busybox:latest","Cmd":["sh","-c"],
                              "AttachStdout":true,"AttachStderr":true,"Tty":false})"));
    // Creating, starting and removing are quick (5 s, not a life-cycle call's 120 s); the wait
    // lasts as long as the container runs, and the logs are read within the log read's limit.
    EXPECT_EQ(run.transport->sent(),
              (std::vector<Sent>{{"POST /containers/create", 5s},
                                 {"POST /containers/c0ffee/start", 5s},
                                 {"POST /containers/c0ffee/wait", kNoLimit},
                                 {"GET /containers/c0ffee/logs?stdout=1&stderr=1", 120s},
                                 {kRemove, 5s}}));
}

// The output is shown whole in a card: a line longer than a text view lays out at once is cut,
// as in the log views.
TEST(DockerRunTest, AnOutputLineTooLongForATextViewIsCut) {
    ScriptedRun run("one-long-line");
    const DockerRunResult result = run.client.run("localhost/busybox:latest", {});
    EXPECT_LT(result.output.size(), 17u * 1024);
    EXPECT_NE(result.output.find(DockerLogText::cutMark), std::string::npos) << result.output;
}

TEST(DockerRunTest, AnEmptyCommandLeavesCmdOutSoTheImagesOwnRuns) {
    ScriptedRun run;
    run.client.run("img", {});
    EXPECT_FALSE(json::parse(run.engine.requests().at(0).body).contains("Cmd"));
}

TEST(DockerRunTest, NothingIsRemovedBeforeTheEngineNamedTheContainer) {
    ScriptedRun refused("create");
    EXPECT_THROW(refused.client.run("img", {}), DockerAPIError);
    EXPECT_EQ(refused.sent().size(), 1u);

    ScriptedRun unreadable("create-body");
    try {
        unreadable.client.run("img", {});
        FAIL() << "an answer without an id was accepted";
    } catch (const DockerAPIError& error) {
        EXPECT_EQ(error, DockerAPIError::invalidResponseBody());
    }
    EXPECT_EQ(unreadable.sent().size(), 1u);

    ScriptedRun notUtf8;
    EXPECT_THROW(notUtf8.client.run("img\xff", {}), DockerAPIError);
    EXPECT_TRUE(notUtf8.sent().empty());
}

TEST(DockerRunTest, EveryFailingStepAfterCreationRemovesTheContainerAndThrowsItsOwnError) {
    // The failed wait removes the container as well, rather than leaving it behind.
    ScriptedRun wait("wait");
    EXPECT_THROW(wait.client.run("img", {"true"}), DockerHTTPParseError);
    EXPECT_EQ(wait.sent().size(), 4u);
    EXPECT_EQ(wait.sent().back(), kRemove);

    struct Case {
        const char* step;
        std::size_t requests;
        DockerAPIError error;
    };
    const Case cases[] = {
        {"start", 3, DockerAPIError::httpStatus(500, "cannot start")},
        {"wait-body", 4, DockerAPIError::invalidResponseBody()},
        {"logs", 5, DockerAPIError::httpStatus(500, "no logs")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        ScriptedRun run(c.step);
        try {
            run.client.run("img", {"true"});
            ADD_FAILURE() << "the failure was not reported";
        } catch (const DockerAPIError& error) {
            EXPECT_EQ(error, c.error);
        }
        ASSERT_EQ(run.sent().size(), c.requests);
        EXPECT_EQ(run.sent().back(), kRemove);
        EXPECT_EQ(run.transport->sent().back(), (Sent{kRemove, 5s}));
    }
}

TEST(DockerRunTest, AFailedFinalRemovalIsTriedOnceMoreAndItsFirstErrorThrown) {
    ScriptedRun run("", 2);
    try {
        run.client.run("img", {"true"});
        FAIL() << "the failed removal was not reported";
    } catch (const DockerAPIError& error) {
        EXPECT_EQ(error, DockerAPIError::httpStatus(409, "busy 1"));
    }
    const auto sent = run.sent();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[4], kRemove);
    EXPECT_EQ(sent[5], kRemove);
    const auto limits = run.transport->sent();
    ASSERT_EQ(limits.size(), 6u);
    EXPECT_EQ(limits[4], (Sent{kRemove, 5s}));
    EXPECT_EQ(limits[5], (Sent{kRemove, 5s}));
}

} // namespace
} // namespace tidewell
