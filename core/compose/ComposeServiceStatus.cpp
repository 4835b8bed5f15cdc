#include "core/compose/ComposeServiceStatus.h"

#include "core/compose/ComposeProjectModel.h"

#include <set>
#include <string_view>

namespace tidewell {

ComposeServiceCount ComposeServiceCount::of(const std::vector<ComposeServiceStatus>& statuses,
                                            const ComposeProjectModel* configuration) {
    ComposeServiceCount count;
    std::set<std::string_view> listed;
    for (const ComposeServiceStatus& status : statuses) {
        ++count.total;
        if (status.isRunning) {
            ++count.running;
        }
        listed.insert(status.name);
    }
    if (configuration != nullptr) {
        for (const ComposeService& service : configuration->services) {
            if (!listed.contains(service.name)) {
                ++count.total;
            }
        }
    }
    return count;
}

} // namespace tidewell
