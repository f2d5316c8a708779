/*
 * Reaches GTK 3 functions by name through dlsym and applies CSS and widget settings to the native
 * handles of wx controls. Under other toolkits each function does nothing, and setSpinButtonStep
 * returns false. addCss is the shared step. It makes a CSS provider, attaches it to one widget's
 * style context and drops its own reference.
 */
#include "app/gtk_tweaks.h"

#include <wx/spinbutt.h>
#include <wx/window.h>

#include <cstdlib>

#ifdef __WXGTK3__
#include <dlfcn.h>
#endif

void skipGtkOpenGlProbe() {
#ifdef __WXGTK3__
    setenv("GDK_GL", "disable", 0);
#endif
}

#ifdef __WXGTK3__
namespace {

// The GTK functions are looked up at run time from the toolkit the program
// already uses, so building needs no GTK headers. False when one is missing.
bool addCss(void* widget, const char* css) {
    using NewProvider = void* (*)();
    using LoadData = int (*)(void*, const char*, long, void**);
    using StyleContext = void* (*)(void*);
    using AddProvider = void (*)(void*, void*, unsigned);
    using Unref = void (*)(void*);
    auto newProvider = reinterpret_cast<NewProvider>(dlsym(RTLD_DEFAULT, "gtk_css_provider_new"));
    auto load = reinterpret_cast<LoadData>(dlsym(RTLD_DEFAULT, "gtk_css_provider_load_from_data"));
    auto context =
        reinterpret_cast<StyleContext>(dlsym(RTLD_DEFAULT, "gtk_widget_get_style_context"));
    auto add = reinterpret_cast<AddProvider>(dlsym(RTLD_DEFAULT, "gtk_style_context_add_provider"));
    auto unref = reinterpret_cast<Unref>(dlsym(RTLD_DEFAULT, "g_object_unref"));
    // Checked before anything is made, so a missing symbol leaves the widget untouched.
    if (!widget || !newProvider || !load || !context || !add || !unref) return false;
    void* provider = newProvider();
    // Length -1 marks the CSS as NUL-terminated; parse errors are not collected.
    load(provider, css, -1, nullptr);
    // GTK's application priority, which ranks above theme rules, so these sizes override the
    // theme.
    const unsigned kApplicationPriority = 600;
    add(context(widget), provider, kApplicationPriority);
    // The style context keeps its own reference, so the provider lives on with the widget.
    unref(provider);
    return true;
}

}  // namespace
#endif

void compactSpinButton(wxSpinButton* button) {
#ifdef __WXGTK3__
    if (button == nullptr) return;
    using SetOrientation = void (*)(void*, int);
    auto orient =
        reinterpret_cast<SetOrientation>(dlsym(RTLD_DEFAULT, "gtk_orientable_set_orientation"));
    // Because of short-circuiting, no CSS is added without the orientation call either, so the
    // button stays wholly as GTK made it.
    if (!orient || !addCss(button->GetHandle(),
                           "spinbutton button { min-height: 0; min-width: 0; padding: 0; }"
                           "spinbutton entry { min-height: 0; min-width: 0; padding: 0; "
                           "margin: 0; }")) {
        return;
    }
    if (button->HasFlag(wxSP_VERTICAL)) {
        // GTK's vertical orientation value. Buttons without wxSP_VERTICAL keep GTK's horizontal
        // layout.
        const int kGtkOrientationVertical = 1;
        orient(button->GetHandle(), kGtkOrientationVertical);
    }
#else
    (void)button;
#endif
}

bool setSpinButtonStep(wxSpinButton* button, int step) {
#ifdef __WXGTK3__
    if (button == nullptr) return false;
    using SetIncrements = void (*)(void*, double, double);
    auto set =
        reinterpret_cast<SetIncrements>(dlsym(RTLD_DEFAULT, "gtk_spin_button_set_increments"));
    if (!set || !button->GetHandle()) return false;
    set(button->GetHandle(), step, 2.0 * step);
    return true;
#else
    (void)button;
    (void)step;
    return false;
#endif
}

void compactEntry(wxWindow* field) {
#ifdef __WXGTK3__
    if (field == nullptr) return;
    // The result is ignored: without the GTK functions, the field keeps GTK's padding.
    addCss(field->GetHandle(), "entry { min-width: 0; padding-left: 1px; padding-right: 1px; }");
#else
    (void)field;
#endif
}
