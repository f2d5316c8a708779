#include "app/gtk_tweaks.h"

#include <wx/spinbutt.h>

#include <cstdlib>

#ifdef __WXGTK3__
#include <dlfcn.h>
#endif

void skipGtkOpenGlProbe() {
#ifdef __WXGTK3__
    setenv("GDK_GL", "disable", 0);
#endif
}

// The GTK functions are looked up at run time from the toolkit the program
// already uses, so building needs no GTK headers.
void compactSpinButton(wxSpinButton* button) {
#ifdef __WXGTK3__
    if (button == nullptr || button->GetHandle() == nullptr) return;
    using NewProvider = void* (*)();
    using LoadData = int (*)(void*, const char*, long, void**);
    using StyleContext = void* (*)(void*);
    using AddProvider = void (*)(void*, void*, unsigned);
    using Unref = void (*)(void*);
    using SetOrientation = void (*)(void*, int);
    auto newProvider = reinterpret_cast<NewProvider>(dlsym(RTLD_DEFAULT, "gtk_css_provider_new"));
    auto load = reinterpret_cast<LoadData>(dlsym(RTLD_DEFAULT, "gtk_css_provider_load_from_data"));
    auto context =
        reinterpret_cast<StyleContext>(dlsym(RTLD_DEFAULT, "gtk_widget_get_style_context"));
    auto add = reinterpret_cast<AddProvider>(dlsym(RTLD_DEFAULT, "gtk_style_context_add_provider"));
    auto unref = reinterpret_cast<Unref>(dlsym(RTLD_DEFAULT, "g_object_unref"));
    auto orient =
        reinterpret_cast<SetOrientation>(dlsym(RTLD_DEFAULT, "gtk_orientable_set_orientation"));
    if (!newProvider || !load || !context || !add || !unref || !orient) return;
    void* widget = button->GetHandle();
    void* provider = newProvider();
    load(provider,
         "spinbutton button { min-height: 0; min-width: 0; padding: 0; }"
         "spinbutton entry { min-height: 0; min-width: 0; padding: 0; margin: 0; }",
         -1, nullptr);
    const unsigned kApplicationPriority = 600;
    add(context(widget), provider, kApplicationPriority);
    unref(provider);
    if (button->HasFlag(wxSP_VERTICAL)) {
        const int kGtkOrientationVertical = 1;
        orient(widget, kGtkOrientationVertical);
    }
#else
    (void)button;
#endif
}
