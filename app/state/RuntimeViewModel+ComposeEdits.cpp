#include "app/state/RuntimeViewModel.h"

namespace tidewell {

QCoro::Task<> RuntimeViewModel::addPort(ComposePortMapping, std::string, ComposeStack) {
    co_return;
}

QCoro::Task<> RuntimeViewModel::removePort(ComposePortMapping, std::string, ComposeStack) {
    co_return;
}

QCoro::Task<> RuntimeViewModel::addVolume(ComposeVolumeMount, std::string, ComposeStack) {
    co_return;
}

QCoro::Task<> RuntimeViewModel::removeVolume(ComposeVolumeMount, std::string, ComposeStack) {
    co_return;
}

} // namespace tidewell
