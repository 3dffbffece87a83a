#include "AwaitTask.h"

namespace test_support {

void awaitTask(QCoro::Task<> task, int timeoutMs) {
    auto wrapped = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    awaitTask<bool>(wrapped(std::move(task)), timeoutMs);
}

} // namespace test_support
