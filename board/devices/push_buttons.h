// The board's two push buttons on PG6 and PG7 (placeholder until their model lands).
#pragma once

#include "../services.h"

namespace board {

class IoPorts;

class PushButtons {
public:
    enum class Button { LEFT, RIGHT };
    PushButtons(Services& services, IoPorts& ports) : services_(services), ports_(ports) {}
    void press(Button button) { (void)button; }
    void release(Button button) { (void)button; }
    bool is_down(Button button) const { (void)button; return false; }

private:
    Services& services_;
    IoPorts& ports_;
};

}  // namespace board
