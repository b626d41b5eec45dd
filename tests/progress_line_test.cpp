// The progress line on a pseudo-terminal, in-process: its forms for every
// width, and a window that changes size while the line is shown.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <string>

#include "run/progress_line.h"

namespace {

TEST(ProgressText, TakesTheLongestFormThatLeavesTheLastColumnFree)
{
    const struct {
        size_t columns;
        uint64_t done;
        std::string text;
    } cases[] = {
        {0, 42, "tolbrane: scoring 42% of pairs, 0:12 elapsed, 0:17 left"},
        {56, 42, "tolbrane: scoring 42% of pairs, 0:12 elapsed, 0:17 left"},
        {55, 42, "tolbrane: scoring 42%, 0:12 elapsed, 0:17 left"},
        {47, 42, "tolbrane: scoring 42%, 0:12 elapsed, 0:17 left"},
        {46, 42, "tolbrane: scoring 42%, 0:17 left"},
        {33, 42, "tolbrane: scoring 42%, 0:17 left"},
        {32, 42, "tolbrane: scoring 42%"},
        {23, 42, "tolbrane: scoring 42%"},
        {22, 42, ""},
        {1, 42, ""},
        // Before the first pair is done there is no time left to tell.
        {40, 0, "tolbrane: scoring 0%, 0:12 elapsed"},
        {34, 0, "tolbrane: scoring 0%"},
        {23, 100, "tolbrane: scoring 100%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        // 42 of 100 pairs in 12.4 s leave 17.1 s.
        EXPECT_EQ(progress_text_within(c.done, 100, 12.4, c.columns), c.text);
    }
    EXPECT_EQ(progress_text(42, 100, 12.4), "tolbrane: scoring 42% of pairs, 0:12 elapsed, 0:17 left");
}

class Terminal {
public:
    explicit Terminal(unsigned short columns)
    {
        winsize window{};
        window.ws_row = 24;
        window.ws_col = columns;
        if (openpty(&master_, &slave_, nullptr, nullptr, &window) != 0) throw std::runtime_error("openpty failed");
        termios mode;
        tcgetattr(slave_, &mode);
        cfmakeraw(&mode);
        tcsetattr(slave_, TCSANOW, &mode);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Terminal()
    {
        close(slave_);
        close(master_);
    }

    int line() const { return slave_; }
    void resize(unsigned short columns)
    {
        winsize window{};
        window.ws_row = 24;
        window.ws_col = columns;
        ioctl(master_, TIOCSWINSZ, &window);
    }
    // What was written to the terminal since the last call.
    std::string written()
    {
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = read(master_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
        return text;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

TEST(ProgressLine, FollowsTheWindowWhenItChangesSize)
{
    Terminal terminal(60);
    ProgressLine progress(terminal.line(), true, std::chrono::milliseconds(0));
    progress.start();
    progress.update(50, 100);
    const std::regex wide("\rtolbrane: scoring 0% of pairs, 0:00 elapsed"
                          "\rtolbrane: scoring 50% of pairs, 0:0[0-9] elapsed, 0:0[0-9] left");
    const std::string first = terminal.written();
    EXPECT_TRUE(std::regex_match(first, wide)) << first;

    // Narrower: the short form, with blanks over the old line only as far as
    // the window now reaches.
    terminal.resize(30);
    progress.update(60, 100);
    EXPECT_EQ(terminal.written(), "\rtolbrane: scoring 60%" + std::string(8, ' '));

    // Too narrow: the line is erased, and nothing more is drawn.
    terminal.resize(20);
    progress.update(70, 100);
    progress.update(80, 100);
    EXPECT_EQ(terminal.written(), "\r" + std::string(19, ' ') + "\r");

    terminal.resize(30);
    progress.update(90, 100);
    progress.finish();
    EXPECT_EQ(terminal.written(), "\rtolbrane: scoring 90%\r" + std::string(21, ' ') + "\r");
    progress.finish();
    EXPECT_EQ(terminal.written(), "");
}

}  // namespace
