#include <gtest/gtest.h>

#include "desktop/drag_drop.hpp"

namespace lyrnox::desktop {
namespace {

TEST(DragDrop, UriListsGiveTheLocalPathsInOrder) {
    struct Case {
        const char* list;
        std::vector<std::string> paths;
    };
    for (const Case& c : {
             Case{"file:///home/u/a.md\r\n", {"/home/u/a.md"}},
             Case{"file:///home/u/a.md\r\nfile:///tmp/b%20c.txt\r\n",
                  {"/home/u/a.md", "/tmp/b c.txt"}},
             Case{"# comment\r\nfile:///x\r\n", {"/x"}},
             Case{"file:///no-newline", {"/no-newline"}},
             Case{"https://example.com/a\r\nfile:///y\n", {"/y"}},
             Case{"file:///%E4%B8%AD%E6%96%87.txt", {"/\xe4\xb8\xad\xe6\x96\x87.txt"}},
             // A name that is not UTF-8 reaches the page with a replacement character.
             Case{"file:///bad%FF.txt", {"/bad\xef\xbf\xbd.txt"}},
             Case{"", {}},
             Case{"\r\n\r\n", {}},
             Case{"not a uri", {}},
         })
        EXPECT_EQ(paths_from_uri_list(c.list), c.paths) << c.list;
}

TEST(DragDrop, PayloadsCarryPathsAndPhysicalPosition) {
    const std::vector<std::string> paths = {"/a \"b\"", "/c"};
    EXPECT_EQ(drag_payload(&paths, 10, -3),
              R"({"paths":["/a \"b\"","/c"],"position":{"x":10,"y":-3}})");
    EXPECT_EQ(drag_payload(nullptr, 2200, 1400), R"({"position":{"x":2200,"y":1400}})");
}

// A drag as the view's signals report it, step by step: "m" motion, "d" drop, "p" the paths
// arrive, "l" a leave that no drop followed; each step's verdict is written down in turn.
std::string drive(DragState& drag, std::string_view steps) {
    std::string verdicts;
    int x = 0;
    for (char step : steps) {
        ++x;
        switch (step) {
            case 'm':
                switch (drag.motion(x, 2 * x)) {
                    case DragState::Motion::AskForPaths:
                        verdicts += "ask ";
                        break;
                    case DragState::Motion::Over:
                        verdicts += "over ";
                        break;
                    case DragState::Motion::Wait:
                        verdicts += "wait ";
                        break;
                }
                break;
            case 'd':
                drag.drop(x, 2 * x);
                verdicts += "- ";
                break;
            case 'p':
                switch (drag.paths_arrived()) {
                    case DragState::Arrival::Enter:
                        verdicts += "enter ";
                        break;
                    case DragState::Arrival::Drop:
                        verdicts += "drop ";
                        break;
                    case DragState::Arrival::Ignore:
                        verdicts += "ignore ";
                        break;
                }
                break;
            case 'l':
                verdicts += drag.leave() ? "leave " : "quiet ";
                break;
        }
    }
    if (!verdicts.empty())
        verdicts.pop_back();
    return verdicts;
}

TEST(DragDrop, TheDragStateAnnouncesEnterOverDropAndLeaveOnce) {
    struct Case {
        const char* steps;
        const char* verdicts;
    };
    for (const Case& c : {
             // Enter waits for the paths; motions after it are "over".
             Case{"mpmm", "ask enter over over"},
             // Motions before the paths arrive wait for them.
             Case{"mmp", "ask wait enter"},
             Case{"mpmdp", "ask enter over - drop"},
             // A drop straight away: the paths of the drop make the drop.
             Case{"dp", "- drop"},
             // The leave GTK reports before a drop is no leave.
             Case{"mpdlp", "ask enter - quiet drop"},
             Case{"mpl", "ask enter leave"},
             // A drag that leaves before its paths came was never announced.
             Case{"ml", "ask quiet"},
             Case{"mlp", "ask quiet ignore"},
             // Paths nobody asked for, and a new drag after a leave or a drop.
             Case{"p", "ignore"},
             Case{"mplmp", "ask enter leave ask enter"},
             Case{"mpdpmp", "ask enter - drop ask enter"},
         }) {
        DragState drag;
        EXPECT_EQ(drive(drag, c.steps), c.verdicts) << c.steps;
    }
}

TEST(DragDrop, TheDragStateKeepsThePositionOfTheLastMotionOrDrop) {
    DragState drag;
    drag.motion(5, 7);
    EXPECT_EQ(std::make_pair(drag.x(), drag.y()), std::make_pair(5, 7));
    drag.drop(11, 13);
    EXPECT_EQ(drag.paths_arrived(), DragState::Arrival::Drop);
    EXPECT_EQ(std::make_pair(drag.x(), drag.y()), std::make_pair(11, 13));
}

}  // namespace
}  // namespace lyrnox::desktop
