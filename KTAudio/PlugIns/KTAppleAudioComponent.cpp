/*
 * Catalogues the system's Audio Unit components as plug-in binaries and plug-in descriptions. A
 * scan asks the platform registry for components of a type and turns them into binaries. Later a
 * binary is resolved again by building the identifier of the registered components and comparing
 * it with the binary's, so that text is the link between the two steps. For a match, the component
 * name is split into title and manufacturer, and a trial instance supplies the channel formats.
 * Both steps read the registry afresh and return autoreleased lists, which are empty when nothing
 * fits.
 */
#include "KTAudio/PlugIns/KTAppleAudioComponent.h"

#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "Platform/PlugIns/PlatformAudioComponents.h"

#include <string>

KT_IMPLEMENT_CLASS(KTAppleAudioComponent, KTAudioProcessor)

KTString* KTAppleAudioComponent::createCodeString(uint32_t code)
{
    // Highest byte first, so 0x61756678 reads "aufx" on any byte order. The length is passed
    // because the array has no terminator.
    const char text[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return KTString::createWithChars(text, 4);
}

void KTAppleAudioComponent::splitComponentName(KTString* name, KTString** title, KTString** manufacturer)
{
    *title = name;
    *manufacturer = nullptr;
    if (!name)
        return;
    const std::string text = name->getCString();
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return;
    std::string rest = text.substr(colon + 1);
    const size_t first = rest.find_first_not_of(" \t");
    const size_t last = rest.find_last_not_of(" \t");
    // For "Maker: Reverb" the colon is at 5, giving manufacturer "Maker" and title "Reverb".
    // Nothing but blanks after the colon gives an empty title.
    rest = first == std::string::npos ? std::string() : rest.substr(first, last - first + 1);
    *title = KTString::createWithCString(rest.c_str());
    *manufacturer = KTString::createWithCString(text.substr(0, colon).c_str());
}

static KTString* identifierOf(const PlatformAudioComponent& component)
{
    // createWithPlugInDescription builds the same text to find the component to open, so order and
    // spacing must change in both places together.
    return KTString::createWithFormat("%@ %@ %@", KTAppleAudioComponent::createCodeString(component.type),
        KTAppleAudioComponent::createCodeString(component.subtype), KTAppleAudioComponent::createCodeString(component.manufacturer));
}

KTList* KTAppleAudioComponent::getAudioPlugInBinariesForType(uint32_t type)
{
    KTList* result = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    for (const PlatformAudioComponent& component : PlatformGetAudioComponents(type)) {
        if (component.name.empty() || component.name.find("HarmovaBridge") != std::string::npos)
            continue;
        KTString* name = KTString::createWithCString(component.name.c_str());
        // The title is the name without "Manufacturer: " in front of it.
        const size_t colon = component.name.find(':');
        if (colon != std::string::npos && colon != 0) {
            size_t start = colon + 1;
            if (start < component.name.size() && component.name[start] == ' ')
                ++start;
            name = KTString::createWithCString(component.name.substr(start).c_str());
        }
        // One byte for each part: 0x00010203 becomes "1.2.3".
        KTString* version = KTString::createWithFormat("%d.%d.%d", int((component.version >> 16) & 0xFF),
            int((component.version >> 8) & 0xFF), int(component.version & 0xFF));
        if (KTAudioPlugInBinary* binary = KTAudioPlugInBinary::createWithParameters(KTAudioPlugInKindAudioUnit, identifierOf(component), name, version))
            result->addObject(binary);
    }
    return result;
}

KTList* KTAppleAudioComponent::getPlugInDescriptionsForPlugInBinary(KTAudioPlugInBinary* binary)
{
    KTList* result = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    if (!binary || !binary->getIdentifier())
        return result;
    // The loop goes on after a match, so components sharing the three codes each get a
    // description.
    for (const PlatformAudioComponent& component : PlatformGetAudioComponents(0)) {
        if (!identifierOf(component)->isEqualTo(binary->getIdentifier()))
            continue;
        if (component.name.rfind("Brevant: Harmova", 0) == 0) {
            KTLog("Cannot host HarmovaBridge PlugIns within this application.");
            continue;
        }
        KTString* name = KTString::createWithCString(component.name.c_str());
        KTString* title = nullptr;
        KTString* manufacturer = nullptr;
        splitComponentName(name, &title, &manufacturer);
        KTAudioPlugInDescription* description = KTNewObject<KTAudioPlugInDescription>();
        description->autorelease();
        description->_setKind(KTAudioPlugInKindAudioUnit);
        // Unlike the binary's identifier, this one starts with the manufacturer and ends with the
        // full name, which tells apart components with equal codes.
        description->_setIdentifier(KTString::createWithFormat("%@ %@ %@ %@", createCodeString(component.manufacturer),
            createCodeString(component.type), createCodeString(component.subtype), name));
        description->_setType(component.type == kTypeInstrument ? KTAudioPlugInTypeInstrument : KTAudioPlugInTypeEffect);
        description->_setTitle(title);
        description->_setManufacturer(manufacturer);
        description->setBinary(binary);
        // Listed before the trial instance is made, so a unit that cannot be created still
        // appears, with no channel formats.
        result->addObject(description);
        if (KTAudioProcessor* instance = description->createInstance())
            description->_takeSupportedChannelFormatsFromProcessor(instance);
        else
            description->_setSupportedChannelFormats(nullptr);
    }
    return result;
}

KTString* KTAppleAudioComponent::getControllerClassname() { return KTSTR("KTAudioProcessorAUController"); }
