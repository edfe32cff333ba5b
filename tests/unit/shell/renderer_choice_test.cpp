#include "shell/renderer_choice.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

namespace quillfern {
namespace {

TEST(RendererChoiceTest, OpenGlRunsInSoftwareWithoutAGpuOrOnAServerWithoutDirectRendering) {
    struct Case {
        const char* host;
        GlHost probe;
        bool software;
    };
    const Case cases[] = {
        {"Wayland with a GPU", {.renderNode = true}, false},
        {"X11 with a GPU and DRI3",
         {.renderNode = true, .x11 = true, .xDirectRendering = true},
         false},
        {"no render node (a virtual machine)", {.renderNode = false}, true},
        {"software asked for", {.softwareRequested = true, .renderNode = true}, true},
        {"Xvfb on a machine with a GPU", {.renderNode = true, .x11 = true}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(openGlRunsInSoftware(c.probe), c.software) << c.host;
    }
}

// The program runs twice (see CMakeLists.txt): on the test display as it is, whose X server
// (Xvfb) renders nothing directly, and with GSK_RENDERER=gl, a renderer the user named. GTK
// reads the choice once, at its first window, so each process checks one case.
TEST(RendererChoiceTest, TheFirstWindowDrawsWithTheChosenRenderer) {
    const char* named = g_getenv("GSK_RENDERER");
    const std::string expected = named ? std::string(named) : "cairo";
    ASSERT_TRUE(expected == "cairo" || expected == "gl") << "set GSK_RENDERER to gl or cairo";
    EXPECT_TRUE(openGlRunsInSoftware(probeGlHost())) << "the tests run on Xvfb";

    chooseRenderer();
    gtk_init();
    GtkWidget* window = gtk_window_new();
    gtk_widget_realize(window);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    ASSERT_NE(renderer, nullptr);
    const std::string type = G_OBJECT_TYPE_NAME(renderer);
    EXPECT_EQ(type, expected == "cairo" ? "GskCairoRenderer" : "GskGLRenderer");
    EXPECT_STREQ(g_getenv("GSK_RENDERER"), expected.c_str());
    gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace quillfern
