// The registered host of the resynthesis processor.
#include "Common/Model/Resynthesis/QVResynthesisHost.h"

#include <atomic>

namespace {
std::atomic<QVResynthesisHost*> currentHost{nullptr};
} // namespace

void QVResynthesisHost::setHost(QVResynthesisHost* host) noexcept { currentHost.store(host, std::memory_order_release); }

QVResynthesisHost* QVResynthesisHost::getHost() noexcept { return currentHost.load(std::memory_order_acquire); }
