// PlatformFonts: the family registry, metrics and theme fonts over Pango and
// fontconfig; GTK's settings for the desktop's theme font.
#include "Platform/Text/PlatformFonts.h"

#include "Platform/Text/PlatformPangoFonts.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace {

// Builds one process-wide registry on first use and answers every call from it. Installed families
// and aliases share one list, and a family's number is its place there plus one, so lookups by
// name and by number meet in the same entries. Descriptions turn a number into what Pango loads,
// and metrics are measured from the font loaded that way. Theme fonts come from fixed values or
// from GTK's settings; a counter in the registry moves on when either source changes, so callers
// can tell that a stored theme font is stale.
struct FamilyEntry {
    std::string name;
    // What Pango is asked for: the name itself, or for an alias the name
    // followed by the generic family fontconfig falls back to.
    std::string pangoFamilies;
    bool isInstalled;
};

struct Registry {
    PangoFontMap* fontMap = nullptr;
    // Indexed 0 for the default antialiasing, 1 for gray and 2 for none; PlatformGetPangoContext
    // picks by the same order.
    PangoContext* contexts[3] = {nullptr, nullptr, nullptr};
    // Entries are only appended, never removed or reordered, since the index is the number callers
    // hold.
    std::vector<FamilyEntry> families;
    bool usesDesktop = false;
    // Counts the changes of the theme fonts; the desktop settings whose font
    // is followed.
    unsigned themeFontGeneration = 0;
    GtkSettings* followedSettings = nullptr;
};

PangoContext* makeContext(PangoFontMap* fontMap, cairo_antialias_t antialias)
{
    PangoContext* context = pango_font_map_create_context(fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    // Whole-pixel ascents and descents, so that a line's baseline and the
    // font's ascent agree to the pixel; outline hinting is fontconfig's.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias(options, antialias);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    return context;
}

// Gives index + 1, so a result of 0 can mean "not found" and also serve as false in the callers'
// tests.
int findEntry(const std::vector<FamilyEntry>& families, const char* name)
{
    for (std::size_t i = 0; i < families.size(); ++i)
        if (g_ascii_strcasecmp(families[i].name.c_str(), name) == 0)
            return int(i) + 1;
    return 0;
}

// A name already in the list keeps its entry, so an installed Courier is not replaced by the
// alias. Otherwise "Geneva" is asked for as "Geneva,sans-serif".
void addAlias(Registry& registry, const char* name, const char* generic)
{
    if (findEntry(registry.families, name))
        return;
    registry.families.push_back(FamilyEntry{name, std::string(name) + "," + generic, false});
}

Registry& registry()
{
    // Never deleted, so the contexts handed out last as long as the process. The initialiser must
    // work through r: a call to registry() from inside it would re-enter the static's own
    // initialisation.
    static Registry* const shared = [] {
        auto* r = new Registry;
        r->fontMap = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(r->fontMap), 72.0);
        r->contexts[0] = makeContext(r->fontMap, CAIRO_ANTIALIAS_DEFAULT);
        r->contexts[1] = makeContext(r->fontMap, CAIRO_ANTIALIAS_GRAY);
        r->contexts[2] = makeContext(r->fontMap, CAIRO_ANTIALIAS_NONE);
        PangoFontFamily** families = nullptr;
        int count = 0;
        pango_font_map_list_families(r->fontMap, &families, &count);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            if (const char* name = pango_font_family_get_name(families[i]))
                names.emplace_back(name);
        // Only the array belongs to the caller; the families stay the font map's, and their names
        // have been copied by now.
        g_free(families);
        // fontconfig lists in no fixed order; numbers follow the names.
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            const int order = g_ascii_strcasecmp(a.c_str(), b.c_str());
            // Names differing only in case are ordered by their bytes, so which one survives the
            // duplicate check below is fixed: "Arial" sorts before "arial" and is kept.
            return order != 0 ? order < 0 : a < b;
        });
        for (const std::string& name : names)
            if (!findEntry(r->families, name.c_str()))
                r->families.push_back(FamilyEntry{name, name, true});
        addAlias(*r, "Helvetica", "sans-serif");
        addAlias(*r, "Geneva", "sans-serif");
        addAlias(*r, "Courier", "monospace");
        addAlias(*r, "Sans", "sans-serif");
        addAlias(*r, "Gill Sans", "sans-serif");
        addAlias(*r, "Lucida Grande", "sans-serif");
        return r;
    }();
    return *shared;
}

// The pointer holds only until a family is added, because growing the vector may move its entries;
// PlatformGetThemeFont can add one.
const FamilyEntry* entryOf(int family)
{
    Registry& r = registry();
    if (family < 1 || family > int(r.families.size()))
        return nullptr;
    return &r.families[std::size_t(family - 1)];
}

// Rounds to the nearest pixel, 1536 units (1.5) giving 2, and clamps before the cast so that a
// huge value cannot wrap around in 16 bits.
int16_t wholePoints(int pangoUnits) { return int16_t(std::clamp(PANGO_PIXELS(pangoUnits), -32768, 32767)); }

} // namespace

// The context is borrowed from the registry: callers must not unref it.
PangoContext* PlatformGetPangoContext(PlatformTextAntialias antialias)
{
    return registry().contexts[antialias == PlatformTextAntialias::On ? 1 : antialias == PlatformTextAntialias::Off ? 2 : 0];
}

PangoFontDescription* PlatformCreateFontDescription(int family, int style, double size)
{
    PangoFontDescription* description = pango_font_description_new();
    const FamilyEntry* entry = entryOf(family);
    pango_font_description_set_family(description, entry ? entry->pangoFamilies.c_str() : "sans-serif");
    pango_font_description_set_weight(description, (style & PlatformFontBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, (style & PlatformFontItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Device units: at 72 dpi a point is a pixel either way, and absolute
    // sizes do not depend on the resolution.
    const double points = std::isfinite(size) ? std::clamp(size, 0.0, 32767.0) : 0.0;
    // Pango counts 1024 units to the pixel, so 12.5 becomes 12800. A NaN or infinite size has
    // become 0 above, and a negative one is clamped to 0.
    pango_font_description_set_absolute_size(description, points * PANGO_SCALE);
    return description;
}

int PlatformFindFontFamily(const char* name)
{
    if (!name || !*name)
        return 0;
    return findEntry(registry().families, name);
}

bool PlatformGetFontFamilyName(int family, std::string& name)
{
    const FamilyEntry* entry = entryOf(family);
    if (!entry)
        return false;
    name = entry->name;
    return true;
}

std::vector<std::string> PlatformGetFontFamilyNames()
{
    std::vector<std::string> names;
    for (const FamilyEntry& entry : registry().families)
        if (entry.isInstalled)
            names.push_back(entry.name);
    return names;
}

PlatformFontMetrics PlatformGetFontMetrics(int family, int style, int size)
{
    PlatformFontMetrics metrics{0, 0, 0, 0};
    // Without this test an unknown number would get the metrics of the sans-serif face that its
    // description falls back to.
    if (!entryOf(family))
        return metrics;
    PangoContext* context = PlatformGetPangoContext(PlatformTextAntialias::Default);
    PangoFontDescription* description = PlatformCreateFontDescription(family, style, size);
    PangoFont* font = pango_context_load_font(context, description);
    pango_font_description_free(description);
    if (!font)
        return metrics;
    PangoFontMetrics* fontMetrics = pango_font_get_metrics(font, nullptr);
    const int ascent = pango_font_metrics_get_ascent(fontMetrics);
    const int descent = pango_font_metrics_get_descent(fontMetrics);
    const int height = pango_font_metrics_get_height(fontMetrics);
    metrics.ascent = wholePoints(ascent);
    metrics.descent = wholePoints(descent);
    // Pango reports a height of 0 when it does not know one; the lower bound turns the negative
    // difference into no leading.
    metrics.leading = wholePoints(std::max(0, height - ascent - descent));
    int widest = pango_font_metrics_get_approximate_char_width(fontMetrics);
    // The approximate width is an average, so the font's largest advance replaces it when greater.
    // The scaled font is owned by the Pango font and is not destroyed here.
    if (cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font))) {
        cairo_font_extents_t extents;
        cairo_scaled_font_extents(scaled, &extents);
        if (std::isfinite(extents.max_x_advance))
            widest = std::max(widest, int(std::lround(extents.max_x_advance * PANGO_SCALE)));
    }
    metrics.widMax = wholePoints(widest);
    pango_font_metrics_unref(fontMetrics);
    g_object_unref(font);
    return metrics;
}

PlatformThemeFont PlatformGetThemeFont(bool small)
{
    // This answer stands whenever the desktop gives none: no settings object, no font name, or a
    // name without a family or a positive size.
    PlatformThemeFont font{"Sans", small ? 11 : 13, 0};
    Registry& r = registry();
    GtkSettings* settings = r.usesDesktop ? gtk_settings_get_default() : nullptr;
    if (!settings)
        return font;
    // A font the desktop answered holds until its settings change.
    if (settings != r.followedSettings) {
        // Remembering the object keeps it to one handler per settings object; otherwise each call
        // would connect another and one change would be counted several times.
        r.followedSettings = settings;
        g_signal_connect(settings, "notify::gtk-font-name", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) {
            ++registry().themeFontGeneration;
        }), nullptr);
        // When the settings object goes away the pointer is cleared, so a later object at the same
        // address is still connected.
        g_object_weak_ref(G_OBJECT(settings), [](gpointer, GObject*) {
            ++registry().themeFontGeneration;
            registry().followedSettings = nullptr;
        }, nullptr);
    }
    gchar* name = nullptr;
    g_object_get(settings, "gtk-font-name", &name, nullptr);
    if (name) {
        PangoFontDescription* description = pango_font_description_from_string(name);
        const char* family = pango_font_description_get_family(description);
        // Whole points only, the fraction being cut off: 10.5 is 10752 units and gives 10.
        const int size = pango_font_description_get_size(description) / PANGO_SCALE;
        if (family && *family && size > 0) {
            // The first of a family list; fontconfig resolves it.
            std::string first(family);
            first = first.substr(0, first.find(','));
            font.family = first;
            // A desktop size of 11 gives a small font of 9; a size of 7 gives 6, not 5.
            font.size = small ? std::max(6, size - 2) : size;
            // Weights below bold, such as semi-bold, count as plain, and oblique counts as italic.
            font.style = (pango_font_description_get_weight(description) >= PANGO_WEIGHT_BOLD ? PlatformFontBold : 0)
                | (pango_font_description_get_style(description) != PANGO_STYLE_NORMAL ? PlatformFontItalic : 0);
            // Makes the returned name findable through PlatformFindFontFamily even when no
            // installed family bears it. It goes to the end of the list, so numbers already given
            // out stay valid.
            addAlias(r, font.family.c_str(), "sans-serif");
        }
        pango_font_description_free(description);
        g_free(name);
    }
    return font;
}

void PlatformTextSetUsesDesktop(bool usesDesktop)
{
    Registry& r = registry();
    // Setting the same value again leaves the counter alone, so nothing made from the theme fonts
    // is discarded needlessly.
    if (r.usesDesktop != usesDesktop)
        ++r.themeFontGeneration;
    r.usesDesktop = usesDesktop;
}

unsigned PlatformGetThemeFontGeneration() { return registry().themeFontGeneration; }

bool PlatformTextUsesDesktop() { return registry().usesDesktop; }
