// What the text tests share: fonts of the pinned configuration, layouts made
// in one line, and a check of the assertion an operation raises.
#pragma once

#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTLayoutContainer.h"
#include "KTUserInterface/Text/KTParagraphLayout.h"

#include <gtest/gtest.h>

#include <string>

inline KTFont* dejaVuSans(float height, KTFontStyle style = 0)
{
    return KTFont::getFontWithNameAndStyleOfHeight(KTSTR("DejaVu Sans"), style, height);
}

inline KTString* utf8(const char* text) { return KTString::createWithCStringAndEncoding(text, KTStringEncodingUTF8); }

// A paragraph layout of the text in the font, wrapping at width (unlimited by default).
inline KTRef<KTParagraphLayout> makeParagraph(KTString* text, KTFont* font, float width = KTLayoutUnlimited)
{
    KTRef<KTParagraphLayout> layout = KTRef<KTParagraphLayout>::adopt(KTNewObject<KTParagraphLayout>());
    layout->initWithStringAndFont(text, font);
    layout->getContainer()->setWidth(width);
    layout->invalidateLayoutInCharacterRange(layout->getEntireCharacterRange());
    return layout;
}

// The reason of the exception body raised, or "" when it raised none.
template <class Body>
std::string raisedReason(Body&& body)
{
    KTException* exception = KTCatchException(std::forward<Body>(body));
    if (!exception)
        return "";
    return exception->getReason() ? exception->getReason()->getCString() : "(no reason)";
}

inline bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

inline void expectRectEquals(_KTRect actual, _KTRect expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.width, expected.width);
    EXPECT_FLOAT_EQ(actual.height, expected.height);
}
