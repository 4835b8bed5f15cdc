#include "app/state/RuntimeViewModel.h"

namespace tidewell {

void RuntimeViewModel::loadStacks() {}

QCoro::Task<> RuntimeViewModel::refreshStacks() {
    co_return;
}

QCoro::Task<> RuntimeViewModel::refreshStackConfig(ComposeStack) {
    co_return;
}

QCoro::Task<> RuntimeViewModel::upStack(ComposeStack) {
    co_return;
}

QCoro::Task<> RuntimeViewModel::downStack(ComposeStack, bool) {
    co_return;
}

QCoro::Task<> RuntimeViewModel::restartStack(ComposeStack) {
    co_return;
}

QCoro::Task<> RuntimeViewModel::addStack(std::filesystem::path) {
    co_return;
}

QCoro::Task<> RuntimeViewModel::createStack(std::string, std::filesystem::path) {
    co_return;
}

void RuntimeViewModel::removeStack(const ComposeStack&) {}

std::vector<ComposePortMapping> RuntimeViewModel::ports(const ComposeStack&,
                                                        const std::string&) const {
    return {};
}

std::vector<ComposeVolumeMount> RuntimeViewModel::volumes(const ComposeStack&,
                                                          const std::string&) const {
    return {};
}

const std::string& RuntimeViewModel::starterTemplate() {
    static const std::string text;
    return text;
}

std::string RuntimeViewModel::sanitizedStackName(const std::string& name) {
    return name;
}

} // namespace tidewell
