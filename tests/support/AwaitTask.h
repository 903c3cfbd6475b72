// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

// Runs the event loop until `task` finishes and returns its result, or none after `limit`
// (a hung operation fails the test instead of hanging it). Qt networking needs the loop.
template <typename T>
std::optional<T> awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    struct State {
        std::optional<T> result;
        QEventLoop loop;
    };
    auto state = std::make_shared<State>();
    auto runner = [](QCoro::Task<T> task, std::shared_ptr<State> state) -> QCoro::Task<> {
        state->result.emplace(co_await task);
        state->loop.quit();
    };
    auto running = runner(std::move(task), state);
    if (!state->result) {
        QTimer::singleShot(limit, &state->loop, &QEventLoop::quit);
        state->loop.exec();
    }
    return std::move(state->result);
}
