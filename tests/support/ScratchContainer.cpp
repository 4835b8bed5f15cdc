#include "support/ScratchContainer.h"

#include "core/support/StrictJson.h"
#include "support/RealEngine.h"

#include <chrono>

namespace tidewell::testing {

ScratchContainer::ScratchContainer(const DockerAPIClient& client, const std::string& name,
                                   const std::string& body)
    : client_(client) {
    const auto created =
        client.request("POST", "/containers/create?name=" + DockerAPIClient::pathEncoded(name),
                       std::string_view(body), std::chrono::seconds(30));
    id_ = json::requiredString(json::parse(created.body), "Id");
}

ScratchContainer::~ScratchContainer() {
    RealEngine::removeContainer(client_, id_);
}

} // namespace tidewell::testing
