#include "app/state/RuntimeViewModel.h"
#include "core/compose/ContainerGroup.h"
#include "support/PrivateEngine.h"
#include "tests/app/support/EngineModel.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tidewell {
namespace {

using test::EngineModel;

const std::string ellipsis = "\u2026";

std::string uniqueName(const std::string& stem) {
    static int counter = 0;
    return "tw-model-" + stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

TEST(RuntimeViewModelEngineTest, ContainersStartStopRestartAndGo) {
    EngineModel model;
    const std::string name = uniqueName("life");
    const std::string id = model.createContainer(name);
    model.perform(model->refreshContainers());
    ASSERT_NE(model.container(name), nullptr);
    EXPECT_FALSE(model.container(name)->isRunning());

    model.perform(model->toggle(*model.container(name)),
                  [&] { EXPECT_EQ(model->busyContainerIDs(), std::set<std::string>{id}); });
    EXPECT_EQ(model.containerMessages,
              (std::vector<std::string>{"Starting " + name + ellipsis, name + " is ready."}));
    EXPECT_TRUE(model->busyContainerIDs().empty());
    ASSERT_NE(model.container(name), nullptr);
    EXPECT_TRUE(model.container(name)->isRunning());

    model.perform(model->restart(*model.container(name)));
    EXPECT_EQ(model.containerMessages.at(2), "Restarting " + name + ellipsis);
    EXPECT_EQ(model->containerMessage(), name + " is ready.");
    EXPECT_TRUE(model.container(name)->isRunning());

    model.perform(model->toggle(*model.container(name)));
    EXPECT_EQ(model.containerMessages.at(4), "Stopping " + name + ellipsis);
    EXPECT_EQ(model->containerMessage(), name + " stopped.");
    EXPECT_FALSE(model.container(name)->isRunning());

    model->setSelectedContainerID(id);
    model.perform(model->remove(*model.container(name)));
    EXPECT_EQ(model.containerMessages.at(6), "Removing " + name + ellipsis);
    EXPECT_EQ(model->containerMessage(), "Removed " + name + ".");
    EXPECT_EQ(model.container(name), nullptr);
    EXPECT_FALSE(model->selectedContainerID());
    EXPECT_TRUE(model->busyContainerIDs().empty());
}

// Rows go out of date: a container stops, starts or goes away on its own between two listings.
// The engine then answers 304 or 404, and what the user asked for holds all the same.
TEST(RuntimeViewModelEngineTest, ActionsOnOutOfDateRowsReachTheirGoal) {
    EngineModel model;
    const std::string project = uniqueName("group");
    const std::vector<std::string> names{uniqueName("a"), uniqueName("b"), uniqueName("c")};
    for (const auto& name : names) {
        model.createContainer(name, {{DockerContainerSummary::composeProjectLabel, project}});
    }
    const auto group = [&] {
        for (const auto& candidate : ContainerGroup::grouped(model->containers())) {
            if (candidate.project == project) {
                return candidate;
            }
        }
        return ContainerGroup{};
    };
    const auto allRunning = [&](bool running) {
        return std::all_of(names.begin(), names.end(),
                           [&](const std::string& name) { return model.running(name) == running; });
    };

    // Every row says stopped; the middle one was started behind the model's back.
    model.perform(model->refreshContainers());
    ASSERT_EQ(group().containers.size(), 3u);
    model.client().startContainer(names[1]);
    model.perform(model->start(group()));
    EXPECT_EQ(model->resourceMessage(), "Started " + project + ".");
    EXPECT_TRUE(allRunning(true));

    // Every row says running; the middle one stopped on its own.
    model.client().stopContainer(names[1]);
    model.perform(model->stop(group()));
    EXPECT_EQ(model->resourceMessage(), "Stopped " + project + ".");
    EXPECT_TRUE(allRunning(false));

    // A container deleted elsewhere: its removal reads as done, by its name.
    const DockerContainerSummary stale = *model.container(names[0]);
    model.removeContainer(names[0]);
    model.perform(model->remove(stale));
    EXPECT_EQ(model->containerMessage(), names[0] + " was already removed.");
    EXPECT_EQ(model.container(names[0]), nullptr);
    for (const auto& name : {names[1], names[2]}) {
        model.removeContainer(name);
    }
}

TEST(RuntimeViewModelEngineTest, AnImageRunsOnceAndLeavesItsOutput) {
    EngineModel model;
    // An image whose own command prints and fails, made from the engine's busybox.
    const std::string repository = "localhost/" + uniqueName("once");
    const std::string reference = repository + ":latest";
    model.commitImage(uniqueName("source"), repository,
                      R"(CMD ["sh","-c","echo hello from the run; exit 3"])");

    model.perform(model->run(reference), [&] { EXPECT_TRUE(model->isRunningContainer()); });
    EXPECT_EQ(model.containerMessages.front(), "Running " + reference + ellipsis);
    EXPECT_EQ(model->containerMessage(), reference + " exited with status 3.");
    EXPECT_EQ(model->containerOutput(), "hello from the run\n");
    EXPECT_FALSE(model->isRunningContainer());

    // No image: the run fails and says so, leaving no output behind.
    model.perform(model->run("localhost/" + uniqueName("absent") + ":latest"));
    EXPECT_EQ(model->containerMessage()->rfind("Container failed: ", 0), 0u);
    EXPECT_FALSE(model->containerOutput());
    EXPECT_FALSE(model->isRunningContainer());
    try {
        model.client().removeImage(reference, true);
    } catch (const std::exception&) {
    }
}

// The image's record as the model lists it, or null.
const DockerImageSummary* listedImage(EngineModel& model, const std::string& tag) {
    for (const auto& image : model->images()) {
        if (image.repositoryTags &&
            std::find(image.repositoryTags->begin(), image.repositoryTags->end(), tag) !=
                image.repositoryTags->end()) {
            return &image;
        }
    }
    return nullptr;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A forced removal on podman takes every container of the image with it, running or not. The
// engine's own image serves, so it gets an engine of its own, where no other test's containers
// use it.
TEST(RuntimeViewModelEngineTest, AnImageInUseIsKeptWithItsContainersAndTheyAreNamed) {
    const testing::PrivateEngine engine;
    EngineModel model(engine.socketPath());
    const std::string reference = testing::RealEngine::image;
    model.createContainer("tw-running");
    model.client().startContainer("tw-running");
    model.createContainer("tw-stopped");

    model.perform(model->refreshImages());
    ASSERT_NE(listedImage(model, reference), nullptr);
    model.perform(model->remove(*listedImage(model, reference)));
    const std::string message = model->resourceMessage().value_or("");
    EXPECT_TRUE(message.starts_with("Action failed: ")) << message;
    EXPECT_TRUE(contains(message, "in use")) << message;
    EXPECT_TRUE(contains(message, "tw-running") && contains(message, "tw-stopped")) << message;
    EXPECT_NE(listedImage(model, reference), nullptr);

    model.perform(model->refreshContainers());
    EXPECT_TRUE(model.running("tw-running"));
    ASSERT_NE(model.container("tw-stopped"), nullptr);
    EXPECT_FALSE(model.container("tw-stopped")->isRunning());
}

// The engine's own image, given a second tag, on an engine of its own: the image goes in the end.
TEST(RuntimeViewModelEngineTest, RemovingAnImageWithTwoTagsTakesOnlyItsFirstTag) {
    const testing::PrivateEngine engine;
    EngineModel model(engine.socketPath());
    const std::string second = "localhost/tw-second:1";
    model.client().request("POST",
                           "/images/" + DockerAPIClient::pathEncoded(testing::RealEngine::image) +
                               "/tag?repo=localhost%2Ftw-second&tag=1",
                           std::nullopt, std::chrono::seconds(30));
    model.perform(model->refreshImages());
    ASSERT_NE(listedImage(model, second), nullptr);
    const DockerImageSummary image = *listedImage(model, second);
    ASSERT_EQ(image.repositoryTags->size(), 2u);
    const std::string chosen = image.repositoryTags->front();
    const std::string other = image.repositoryTags->back();

    model.perform(model->remove(image));
    EXPECT_EQ(model->resourceMessage(), "Removed " + chosen + ".");
    EXPECT_EQ(listedImage(model, chosen), nullptr);
    ASSERT_NE(listedImage(model, other), nullptr);
    EXPECT_EQ(listedImage(model, other)->id, image.id);
    EXPECT_EQ(listedImage(model, other)->repositoryTags, std::vector<std::string>{other});

    // The row is out of date once the image went elsewhere: still no failure.
    const DockerImageSummary stale = *listedImage(model, other);
    model.client().removeImage(other, false);
    model.perform(model->remove(stale));
    EXPECT_EQ(model->resourceMessage(), other + " was already removed.");
    EXPECT_TRUE(model->images().empty());
}

TEST(RuntimeViewModelEngineTest, APullWithoutANetworkFails) {
    EngineModel model;
    const std::string reference = "127.0.0.1:9/tidewell/none:latest";
    model.perform(model->pull(" " + reference + " "),
                  [&] { EXPECT_EQ(model->busyResource(), reference); });
    ASSERT_EQ(model.resourceMessages.size(), 2u);
    EXPECT_EQ(model.resourceMessages[0], "Pulling " + reference + ellipsis);
    EXPECT_EQ(model.resourceMessages[1].rfind("Action failed: ", 0), 0u);
    EXPECT_FALSE(model->busyResource());
}

TEST(RuntimeViewModelEngineTest, VolumesAndNetworksAreCreatedAndRemoved) {
    EngineModel model;
    const std::string volume = uniqueName("data");
    model.perform(model->createVolume(volume), [&] { EXPECT_EQ(model->busyResource(), volume); });
    EXPECT_EQ(model.resourceMessages,
              (std::vector<std::string>{"Creating volume " + volume + ellipsis,
                                        "Created volume " + volume + "."}));
    auto findVolume = [&]() -> const DockerVolumeSummary* {
        for (const auto& entry : model->volumes()) {
            if (entry.name == volume) {
                return &entry;
            }
        }
        return nullptr;
    };
    ASSERT_NE(findVolume(), nullptr);
    model.perform(model->remove(*findVolume()));
    EXPECT_EQ(model->resourceMessage(), "Removed volume " + volume + ".");
    EXPECT_EQ(findVolume(), nullptr);

    const std::string network = uniqueName("net");
    model.perform(model->createNetwork(network));
    EXPECT_EQ(model.resourceMessages.at(4), "Creating network " + network + ellipsis);
    EXPECT_EQ(model->resourceMessage(), "Created network " + network + ".");
    auto findNetwork = [&]() -> const DockerNetworkSummary* {
        for (const auto& entry : model->networks()) {
            if (entry.name == network) {
                return &entry;
            }
        }
        return nullptr;
    };
    ASSERT_NE(findNetwork(), nullptr);
    model.perform(model->remove(*findNetwork()),
                  [&] { EXPECT_EQ(model->busyResource(), findNetwork()->id); });
    EXPECT_EQ(model->resourceMessage(), "Removed network " + network + ".");
    EXPECT_EQ(findNetwork(), nullptr);
    EXPECT_FALSE(model->busyResource());
}

// podman lists containers in an order of its own, not newest first; the model orders them, so
// the newest are the overview's recent containers. The list is the whole engine's: an engine of
// its own.
TEST(RuntimeViewModelEngineTest, ContainersAreListedNewestFirst) {
    const testing::PrivateEngine engine;
    EngineModel model(engine.socketPath());
    const std::vector<std::string> older{"tw-older-c", "tw-older-a", "tw-older-b"};
    const std::vector<std::string> newer{"tw-newer-b", "tw-newer-c", "tw-newer-a"};
    for (const auto& name : older) {
        model.createContainer(name);
    }
    // Creation times are whole seconds.
    ::usleep(1'100'000);
    for (const auto& name : newer) {
        model.createContainer(name);
    }

    model.perform(model->refreshContainers());
    const auto& listed = model->containers();
    ASSERT_EQ(listed.size(), 6u);
    std::vector<std::string> names;
    for (const auto& container : listed) {
        names.push_back(container.name());
    }
    const std::vector<std::string> firstThree(names.begin(), names.begin() + 3);
    EXPECT_TRUE(std::is_permutation(firstThree.begin(), firstThree.end(), newer.begin()))
        << ::testing::PrintToString(names);
    for (std::size_t i = 1; i < listed.size(); ++i) {
        const auto& before = listed[i - 1];
        const auto& after = listed[i];
        ASSERT_TRUE(before.created && after.created);
        EXPECT_TRUE(*before.created > *after.created ||
                    (*before.created == *after.created && before.name() < after.name()))
            << ::testing::PrintToString(names);
    }
}

// Prunes remove whatever stopped containers and unused volumes an engine holds, so they run
// on an engine of their own and cannot take what other tests are using.
TEST(RuntimeViewModelEngineTest, PrunesRemoveStoppedContainersAndUnusedVolumes) {
    const testing::PrivateEngine engine;
    EngineModel model(engine.socketPath());
    model.createContainer("tw-stopped-1");
    model.createContainer("tw-stopped-2");
    model.perform(model->refreshContainers());
    ASSERT_EQ(model->containers().size(), 2u);

    model.perform(model->pruneSystem(), [&] { EXPECT_EQ(model->busyResource(), "system"); });
    ASSERT_EQ(model.resourceMessages.size(), 2u);
    EXPECT_EQ(model.resourceMessages[0], "Reclaiming space" + ellipsis);
    const std::string removed = "Removed 2 stopped containers, reclaimed ";
    EXPECT_EQ(model.resourceMessages[1].substr(0, removed.size()), removed);
    EXPECT_TRUE(model->containers().empty());
    EXPECT_TRUE(model->diskUsage());
    EXPECT_FALSE(model->busyResource());

    model.perform(model->createVolume("tw-unused"));
    model.perform(model->pruneUnusedVolumes(),
                  [&] { EXPECT_EQ(model->busyResource(), "volumes"); });
    EXPECT_EQ(model.resourceMessages.at(4), "Removing unused volumes" + ellipsis);
    EXPECT_EQ(model->resourceMessage(), "Removed tw-unused.");
    EXPECT_TRUE(model->volumes().empty());

    model.perform(model->pruneUnusedVolumes());
    EXPECT_EQ(model->resourceMessage(), "No unused volumes to remove.");
}

} // namespace
} // namespace tidewell
