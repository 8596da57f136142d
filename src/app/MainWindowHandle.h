#pragma once

// The main window as the delegate drives it: the window itself is attached by the code that builds it.
class MainWindowHandle {
public:
    virtual ~MainWindowHandle() = default;

    virtual void show() = 0;             // shows it, raised and active; builds nothing new once it exists
    virtual void hide() = 0;             // hides it; it stays in memory with its state
    virtual bool isVisible() const = 0;  // on the screen: shown and not minimised
};
