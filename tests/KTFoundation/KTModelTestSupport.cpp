// Class descriptions of the test model.
#include "KTModelTestSupport.h"

static void setUpTrack(KTClassDescription* d)
{
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTModelTestTrack, _title), "_title", '@');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTModelTestTrack, _muted), "_muted", 'b');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTModelTestTrack, _volume), "_volume", 'f');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTModelTestTrack, _ratio), "_ratio", 'd');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTModelTestTrack, _pan), "_pan", 's');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTModelTestTrack, _key), "_key", 'c');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTModelTestTrack, _count), "_count", 'i');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTModelTestTrack, _cache), "_cache", 'i')->setIsTransient(true);
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTModelTestTrack, _span), "_span", 'C');
    KTRelationship* song = KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTModelTestTrack, _song), "_song", "KTModelTestSong", false);
    song->setNameToSource(KTSTR("tracks"));
    song->setSourceOwnsDestination(false);
    song->setSourceRetainsDestination(false);
}
KT_IMPLEMENT_CLASS_WITH_SETUP(KTModelTestTrack, KTModelObject, setUpTrack)

static void setUpSong(KTClassDescription* d)
{
    KTRelationship* tracks = KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTModelTestSong, _tracks), "_tracks", "KTModelTestTrack", true);
    tracks->setNameToSource(KTSTR("song"));
}
KT_IMPLEMENT_CLASS_WITH_SETUP(KTModelTestSong, KTModelObject, setUpSong)

KTModelObject* KTModelTestTrack::getSuperobject() { return _song; }
