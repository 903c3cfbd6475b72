// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>

#include <chrono>

// Qt Quick's animations on a time of the test's own: they move only when told to.
class SteppedAnimations : public QAnimationDriver {
public:
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    void step(std::chrono::milliseconds total)
    {
        using namespace std::chrono_literals;
        for (auto done = 0ms; done < total; done += 16ms) {
            QCoreApplication::processEvents(); // animations start on a queued call
            m_elapsed += 16;
            advance();
        }
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};
