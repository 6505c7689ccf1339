// Class descriptions of the test model.
#include "KTModelTestSupport.h"

// Registers the members that the two test classes expose as attributes and relationships; _guard
// and _undoManager stay unregistered, and the song and tracks relationships name each other as
// inverses.
static void setUpTrack(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTModelTestTrack, _title);
    KT_ATTRIBUTE_MEMBER(d, KTModelTestTrack, _muted);
    KT_ATTRIBUTE_MEMBER(d, KTModelTestTrack, _volume);
    KT_ATTRIBUTE_MEMBER(d, KTModelTestTrack, _ratio);
    KT_ATTRIBUTE_MEMBER(d, KTModelTestTrack, _pan);
    KT_ATTRIBUTE_MEMBER(d, KTModelTestTrack, _key);
    KT_ATTRIBUTE_MEMBER(d, KTModelTestTrack, _count);
    KT_ATTRIBUTE_MEMBER(d, KTModelTestTrack, _cache)->setIsTransient(true);
    KT_ATTRIBUTE_MEMBER(d, KTModelTestTrack, _span);
    KTRelationship* song = KT_RELATIONSHIP_MEMBER(d, KTModelTestTrack, _song, "KTModelTestSong", false);
    song->setNameToSource(KTSTR("tracks"));
    // The song retains its tracks, so a track neither owns nor retains its song: retaining in both
    // directions would keep both alive for good.
    song->setSourceOwnsDestination(false);
    song->setSourceRetainsDestination(false);
}
KT_IMPLEMENT_CLASS_WITH_SETUP(KTModelTestTrack, KTModelObject, setUpTrack)

static void setUpSong(KTClassDescription* d)
{
    KTRelationship* tracks = KT_RELATIONSHIP_MEMBER(d, KTModelTestSong, _tracks, "KTModelTestTrack", true);
    tracks->setNameToSource(KTSTR("song"));
}
KT_IMPLEMENT_CLASS_WITH_SETUP(KTModelTestSong, KTModelObject, setUpSong)

KTModelObject* KTModelTestTrack::getSuperobject() { return _song; }
