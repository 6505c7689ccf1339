// The registry of Audio Unit view components: empty on Linux but for the
// components a process registers itself.
#include "Platform/PlugIns/PlatformAudioUnitViews.h"

#include <vector>

namespace {

struct ViewComponent {
    PlatformAudioUnitViewDescription description;
    PlatformAudioUnitViewFactory factory;
    void* data;
};

// The vector is made on first use and never deleted, so the registry stays usable while other
// static objects are destroyed at exit.
std::vector<ViewComponent>& components()
{
    static std::vector<ViewComponent>* const list = new std::vector<ViewComponent>;
    return *list;
}

// The mask says which flag bits must match; the codes match exactly, 0
// standing for any.
bool matches(const PlatformAudioUnitViewDescription& wanted, const PlatformAudioUnitViewDescription& installed)
{
    // 0 is a wildcard on the wanted side only: an installed code of 0 is matched by a wanted 0 and
    // by nothing else.
    auto codeMatches = [](uint32_t a, uint32_t b) { return a == 0 || a == b; };
    // Bits outside the mask are ignored on both sides. With flags 1 and mask 3, installed flags 5
    // match (5 & 3 is 1) but 3 do not; a mask of 0 accepts any flags.
    return codeMatches(wanted.type, installed.type) && codeMatches(wanted.subtype, installed.subtype)
        && codeMatches(wanted.manufacturer, installed.manufacturer)
        && (wanted.flags & wanted.flagsMask) == (installed.flags & wanted.flagsMask);
}

// The earliest registered match wins. The pointer leads into the vector, so it must not be kept
// across a registration or a removal.
const ViewComponent* find(const PlatformAudioUnitViewDescription& description)
{
    for (const ViewComponent& component : components())
        if (matches(description, component.description))
            return &component;
    return nullptr;
}

} // namespace

bool PlatformFindAudioUnitViewComponent(const PlatformAudioUnitViewDescription& description) { return find(description) != nullptr; }

int32_t PlatformOpenAudioUnitView(const PlatformAudioUnitViewDescription& description, PlatformAudioUnitView** view)
{
    if (!view)
        return kPlatformAudioUnitErrParameter;
    *view = nullptr;
    const ViewComponent* component = find(description);
    if (!component || !component->factory)
        return kPlatformAudioUnitViewErrNoComponent;
    *view = component->factory(component->description, component->data);
    // A factory that answers nil is reported with the same code as a missing component.
    return *view ? 0 : kPlatformAudioUnitViewErrNoComponent;
}

int32_t PlatformCloseAudioUnitView(PlatformAudioUnitView* view)
{
    delete view;
    return 0;
}

void PlatformRegisterAudioUnitViewComponent(const PlatformAudioUnitViewDescription& description, PlatformAudioUnitViewFactory factory,
    void* data)
{
    components().push_back(ViewComponent{description, factory, data});
}

// Only the entries go: views already opened still have to be closed, and the data pointers are not
// freed.
void PlatformRemoveAudioUnitViewComponents() { components().clear(); }
