// The application as the model-view tests answer it: the settings, the tool and the
// interaction state the test sets; everything else the default answers. Tests that need
// more of the main frame derive from it.
#pragma once

#include "views/gl/gl_view.h"

namespace glrender {

class FakeGLHost : public CGLView::Host {
public:
    // A test that stops early leaves no host behind that is gone.
    ~FakeGLHost() override {
        if (&CGLView::GetHost() == this)
            CGLView::SetHost(nullptr);
    }
    const AppSettings* Settings() const override { return settings; }
    int ToolMode() const override { return tool; }
    CGLInteraction& Interaction() override {
        return interaction ? *interaction : Host::Interaction();
    }

    const AppSettings* settings = nullptr;  // null: the defaults of the settings
    int tool = 0;
    CGLInteraction* interaction = nullptr;  // null: the views' shared copy
};

}  // namespace glrender
