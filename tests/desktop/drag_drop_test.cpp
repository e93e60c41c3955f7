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

}  // namespace
}  // namespace lyrnox::desktop
