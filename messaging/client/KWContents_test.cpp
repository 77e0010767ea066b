// Message contents: exact bodies both ways, the registry, the typed reader, the
// models and their archives, user data and navigation data.
#include <gtest/gtest.h>

#include <cmath>

#include "messaging/client/KWConversation.h"
#include "messaging/client/KWDictionary.h"
#include "messaging/client/KWImageMessage.h"
#include "messaging/client/KWJSONConverter.h"
#include "messaging/client/KWLocationMessage.h"
#include "messaging/client/KWMessage.h"
#include "messaging/client/KWMessageMapper.h"
#include "messaging/client/KWNaviDataInfo.h"
#include "messaging/client/KWNaviDataManager.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/publicservice/KWPublicServiceProfile.h"
#include "messaging/client/KWRealTimeLocationMessages.h"
#include "messaging/client/KWRichContentMessage.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/client/KWUserData.h"
#include "messaging/client/KWUtilities.h"
#include "messaging/client/KWVoiceMessage.h"
#include "messaging/store/CMessageRecord.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/UserDefaults.h"

namespace {

// An absent body fails the calling test but still returns a default Json, so the comparison after
// it can run. Text that is present has to parse, because the result is dereferenced directly.
base::Json parsed(const std::optional<std::string>& text) {
    EXPECT_TRUE(text.has_value());
    return text ? *base::parseJson(*text) : base::Json();
}

// Leaving the name out lets a test see the fallback: user("u1") is later read and written with the
// name "user<u1>".
std::shared_ptr<KWUserInfo> user(const char* id, std::optional<std::string> name = std::nullopt) {
    auto info = std::make_shared<KWUserInfo>();
    info->setUserId(std::string(id));
    info->setName(std::move(name));
    return info;
}

// A flat colour is enough, since the tests look at sizes and transparency, not at what is drawn.
std::shared_ptr<gfx::Image> picture(double w, double h) {
    return gfx::Image::colorImage(gfx::Color(0.2, 0.4, 0.6, 1.0), {w, h}, 1.0);
}

// Tests that turn object names into contents call this first. The mapper is shared by the whole
// process, so the same pairs may be registered again by a later test, and the result is not looked
// at. KWRichContentMessage and KWSuspendMessage are left out, and the registry test depends on
// that.
void registerAll() {
    auto& m = KWMessageMapper::sharedMapper();
    for (const auto& c :
         {KWContentClass::of<KWTextMessage>(), KWContentClass::of<KWImageMessage>(),
          KWContentClass::of<KWVoiceMessage>(), KWContentClass::of<KWLocationMessage>(),
          KWContentClass::of<KWDiscussionNotificationMessage>(), KWContentClass::of<KWHasReadNotificationMessage>(),
          KWContentClass::of<KWContactNotificationMessage>()})
        m.registerMessageType(c, c.objectName);
}

// Bodies are compared as parsed JSON and not as text, so spacing does not matter, but an
// additional or a missing key fails the row.
TEST(KWContents, EachTypeWritesOnlyItsPresentKeys) {
    auto text = KWTextMessage::messageWithContent("hi");
    text->senderUserInfo = user("u1");
    // This factory turns absent strings into empty ones, so the body carries "operator" and
    // "extension" with "" and does not drop the keys.
    auto dis = KWDiscussionNotificationMessage::notificationWithType(3, std::nullopt, std::nullopt);
    auto disCleared = KWDiscussionNotificationMessage::notificationWithType(1, "op", "x");
    // Clearing the field after construction is what removes the key; passing nullopt to the
    // factory would still write an empty operator, as the case above shows.
    disCleared->operatorId.reset();
    auto rich = KWRichContentMessage::messageWithTitle("t", "d", std::nullopt, "u", "e");
    // Clearing the field makes sure the body has no picture key, whatever the factory made of the
    // nullopt it was given.
    rich->imageURL.reset();
    auto status = KWRealTimeLocationStatusMessage::messageWithLocation(KWLocation{39.9, 116.4});
    auto info = KWInformationNotificationMessage::notificationWithMessage("m", std::nullopt);
    // Absent arguments drop their keys here and in the information notice, unlike in the
    // discussion notice above. The two kinds of notice must not be given one common rule.
    auto group = KWGroupNotificationMessage::notificationWithOperation("op", "who", std::nullopt, "m", std::nullopt);
    // The zero cases differ by type. A read receipt at time 0 counts as having no time and writes
    // {}, a position without a location still writes 0.0 twice, and a voice message without a
    // recording keeps an empty "content" next to its duration.
    const struct {
        const char* name;
        std::shared_ptr<KWMessageContent> content;
        const char* body;
    } cases[] = {
        {"text", KWTextMessage::messageWithContent("hi"), R"({"content":"hi"})"},
        {"text with sender", text, R"({"content":"hi","user":{"name":"user<u1>","id":"u1"}})"},
        {"discussion, absent parts", dis, R"({"type":3,"operator":"","extension":""})"},
        {"discussion, operator cleared", disCleared, R"({"type":1,"extension":"x"})"},
        {"rich content without picture", rich, R"({"extra":"e","content":"d","title":"t","url":"u"})"},
        {"read receipt at 0", KWHasReadNotificationMessage::notificationWithLastMessageSendTime(0), "{}"},
        {"read receipt", KWHasReadNotificationMessage::notificationWithLastMessageSendTime(1700000000123),
         R"({"lastMessageSendTime":1700000000123})"},
        {"position", status, R"({"latitude":39.9,"longitude":116.4})"},
        {"position without location", KWRealTimeLocationStatusMessage::messageWithLocation(std::nullopt),
         R"({"latitude":0.0,"longitude":0.0})"},
        {"start", KWRealTimeLocationStartMessage::messageWithExtra("x"), R"({"extra":"x"})"},
        {"information", info, R"({"message":"m"})"},
        {"group", group, R"({"operation":"op","operatorUserId":"who","message":"m"})"},
        {"voice without recording", KWVoiceMessage::messageWithAudio(std::nullopt, 3),
         R"({"content":"","duration":3})"},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.content->encode()), *base::parseJson(c.body)) << c.name;
    // These two types have no body at all: encode returns an absent value, which is not the same
    // as the "{}" of an empty receipt.
    EXPECT_FALSE(KWHandShakeMessage().encode().has_value());
    EXPECT_FALSE(KWSuspendMessage().encode().has_value());
}

TEST(KWContents, ReadingIsLenientForUserTypesAndKeepsUnreadableNotices) {
    // A receipt keeps text it cannot parse in rawJSONData, so the notice is not lost. The text
    // message below gets the same input and ends up with neither content nor raw text.
    KWHasReadNotificationMessage receipt;
    receipt.decodeWithData(std::string("hello"));
    EXPECT_EQ(receipt.rawJSONData, "hello");
    KWTextMessage text;
    text.decodeWithData(std::string("hello"));
    EXPECT_FALSE(text.content);
    EXPECT_FALSE(text.rawJSONData);

    // A time sent as a string of digits is still read as a number. Coordinates are stricter, as
    // the location case below shows.
    KWHasReadNotificationMessage numeric;
    numeric.decodeWithData(std::string(R"({"lastMessageSendTime":"1700000000999"})"));
    EXPECT_EQ(numeric.lastMessageSendTime, 1700000000999);

    // Each member is judged by itself. A number is not turned into text for content, an object in
    // "extra" is kept as its JSON text, and a user with a numeric id still yields a sender, with
    // the name "Ann" but no id.
    KWTextMessage typed;
    typed.decodeWithData(std::string(R"({"content":5,"extra":{"a":[1]},"user":{"id":7,"name":"Ann"}})"));
    EXPECT_FALSE(typed.content);
    EXPECT_EQ(typed.extra, R"({"a":[1]})");
    ASSERT_TRUE(typed.senderUserInfo);
    EXPECT_FALSE(typed.senderUserInfo->userId);
    EXPECT_EQ(typed.senderUserInfo->name(), "Ann");
    // A "user" that is not an object yields no sender, and the string is not taken as an id.
    KWTextMessage stringUser;
    stringUser.decodeWithData(std::string(R"({"user":"u1"})"));
    EXPECT_FALSE(stringUser.senderUserInfo);

    // One bad coordinate discards the pair: latitude is a string, so longitude also reads 0
    // although 116.4 is a valid number. The place name does not depend on them and is kept.
    KWLocationMessage place;
    place.decodeWithData(std::string(R"({"latitude":"39.9","longitude":116.4,"poi":"Park","content":""})"));
    EXPECT_EQ(place.location.latitude, 0);
    EXPECT_EQ(place.location.longitude, 0);
    EXPECT_EQ(place.locationName, "Park");

    // The number 1 counts as true for "full". The thumbnail text is stored as it came, and whether
    // it is a picture only shows when thumbnailImage() is asked for.
    KWImageMessage image;
    image.decodeWithData(std::string(R"({"full":1,"content":"abc"})"));
    EXPECT_TRUE(image.isFull());
    EXPECT_EQ(image.thumbnailBase64String, "abc");
    EXPECT_FALSE(image.thumbnailImage());  // not a picture

    KWRealTimeLocationStartMessage start;
    start.decodeWithData(std::string(R"({"extra":5,"user":"x"})"));
    EXPECT_FALSE(start.extra);
    EXPECT_FALSE(start.senderUserInfo);

    // A handshake keeps nothing of what it is given, which matches its absent body when encoding.
    KWHandShakeMessage hs;
    hs.decodeWithData(std::string("anything"));
    EXPECT_FALSE(hs.rawJSONData);

    // A body nested past the limit is not read at all.
    std::string deep = std::string(200, '[') + std::string(200, ']');
    // The brackets are balanced, 200 open and 200 closed, so the text is well formed and only its
    // depth can be the reason for refusing it.
    EXPECT_FALSE(KWJSONConverter::jsonObject(deep));
}

TEST(KWContents, RegistryFirstNameWinsAndUnknownNamesGiveNothing) {
    registerAll();
    auto& m = KWMessageMapper::sharedMapper();
    // The name already belongs to KWTextMessage from registerAll, so a second class is refused.
    // The lookup below proves that the failed call did not replace the first class. An empty name
    // is refused too.
    EXPECT_FALSE(m.registerMessageType(KWContentClass::of<KWRichContentMessage>(), "KW:TxtMsg"));
    EXPECT_FALSE(m.registerMessageType(KWContentClass::of<KWRichContentMessage>(), ""));
    auto c = m.messageContentWithTypeIdentifier("KW:TxtMsg", std::string(R"({"content":"x"})"));
    ASSERT_TRUE(isExactly<KWTextMessage>(c.get()));
    EXPECT_EQ(static_cast<KWTextMessage&>(*c).content, "x");
    // An unknown name gives null and not some generic content, so callers have to check the result
    // before using it.
    EXPECT_FALSE(m.messageContentWithTypeIdentifier("KW:Never", std::string("{}")));
    EXPECT_FALSE(m.messageTypeIdentifierForClass(contentClassName(KWSuspendMessage())));
    EXPECT_EQ(m.messageTypeIdentifierForClass(contentClassName(KWTextMessage())), "KW:TxtMsg");
    // The start and the end of location sharing show the same digest text in the conversation
    // list.
    EXPECT_EQ(KWRealTimeLocationEndMessage().conversationDigest(),
              KWRealTimeLocationStartMessage().conversationDigest());
}

TEST(KWContents, Base64FollowsItsDecodingRules) {
    EXPECT_EQ(KWUtilities::base64EncodedStringFrom("abc"), "YWJj");
    EXPECT_EQ(KWUtilities::base64EncodedStringFrom("ab"), "YWI=");
    EXPECT_EQ(KWUtilities::base64EncodedStringFrom(""), "");
    // Spaces inside the text are skipped and missing padding is accepted: "YWI" holds 18 bits,
    // enough for the two bytes of "ab". A lone "Y" holds only 6 bits, less than one byte, and is
    // refused.
    EXPECT_EQ(KWUtilities::dataWithBase64EncodedString(std::string("YW Jj")), "abc");
    EXPECT_EQ(KWUtilities::dataWithBase64EncodedString(std::string("YWI")), "ab");
    EXPECT_FALSE(KWUtilities::dataWithBase64EncodedString(std::string("Y")));
    // One character outside the alphabet rejects the whole text. The next line shows the same for
    // non-ASCII bytes, even when a complete group "YWJj" comes before them.
    EXPECT_FALSE(KWUtilities::dataWithBase64EncodedString(std::string("YW*j")));
    EXPECT_FALSE(KWUtilities::dataWithBase64EncodedString(std::string("YWJj\xc3\xa9")));
    // Empty text is valid and gives empty data, which callers must keep apart from the absent
    // value that means failure.
    EXPECT_EQ(KWUtilities::dataWithBase64EncodedString(std::string("")), "");
    // The round trip covers every byte value, including zero and those above 127, which a signed
    // char holds as negative. The 256 bytes are 85 groups of three plus one, so padding is covered
    // as well.
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    EXPECT_EQ(KWUtilities::dataWithBase64EncodedString(KWUtilities::base64EncodedStringFrom(bytes)), bytes);
}

TEST(KWContents, PicturesAreFittedWithoutCroppingAndCompressed) {
    // The smaller of the two ratios is used, so nothing is cut off. For 1000x500 in 240x240 they
    // are 0.24 and 0.48, which gives 240x120. The second row shows that small pictures are
    // enlarged: 100x50 grows by 2.4 to the same size.
    const struct {
        double w, h, boxW, boxH, outW, outH;
    } fits[] = {{1000, 500, 240, 240, 240, 120}, {100, 50, 240, 240, 240, 120}, {2000, 1000, 960, 960, 960, 480}};
    for (auto& f : fits) {
        auto out = KWUtilities::imageByScalingAndCropSize(picture(f.w, f.h), {f.boxW, f.boxH});
        EXPECT_EQ(out->size(), (gfx::Size{f.outW, f.outH})) << f.w << "x" << f.h;
    }
    // Unlike the scaler above, this one never enlarged here: 800x600 already fits in 960x960 and
    // keeps its size, where fitting would have given 960x720. The larger picture below shrinks by
    // 0.48.
    auto small = KWUtilities::compressedImageAndScalingSizePercent(picture(800, 600), {960, 960}, 0.85);
    EXPECT_EQ(gfx::Image::fromData(*small)->size(), (gfx::Size{800, 600}));
    auto big = KWUtilities::compressedImageAndScalingSizePercent(picture(2000, 1000), {960, 960}, 0.85);
    EXPECT_EQ(gfx::Image::fromData(*big)->size(), (gfx::Size{960, 480}));
    EXPECT_FALSE(KWUtilities::compressedImageAndScalingSizePercent(nullptr, {960, 960}, 0.85));
    // With a limit of a billion bytes the first attempt already fits, so the result must equal the
    // full-quality JPEG byte for byte.
    auto full = picture(300, 200)->jpegData(1.0);
    EXPECT_EQ(KWUtilities::compressedImageWithMaxDataLength(picture(300, 200), 1e9), full);
    // The result has the requested size even though the picture is twice as wide as it is high.
    // The corner lies outside the picture and stays transparent.
    auto centred = KWUtilities::scaleToSize({100, 100}, picture(50, 25));
    EXPECT_EQ(centred->size(), (gfx::Size{100, 100}));
    EXPECT_EQ(centred->pixel(0, 0).alpha(), 0);

    // The thumbnail is made when the message is created, at a ratio of 0.24. No address and no
    // full flag were set, so neither key may appear in the body, and the thumbnail has to survive
    // encoding and decoding at the same size.
    auto image = KWImageMessage::messageWithImage(picture(1000, 500));
    EXPECT_EQ(image->thumbnailImage()->size(), (gfx::Size{240, 120}));
    auto body = parsed(image->encode());
    EXPECT_FALSE(body.contains("imageUri"));
    EXPECT_FALSE(body.contains("full"));
    KWImageMessage back;
    back.decodeWithData(image->encode());
    EXPECT_EQ(back.thumbnailImage()->size(), (gfx::Size{240, 120}));

    // Without a name the location is named after its coordinates, longitude first and with six
    // decimals. The order is the reverse of the argument's, where latitude comes first.
    auto place = KWLocationMessage::messageWithLocationImage(picture(720, 360), {39.9, 116.4}, std::nullopt);
    EXPECT_EQ(place->locationName, "116.400000 39.900000");
    EXPECT_EQ(place->thumbnailImage->size(), (gfx::Size{360, 180}));
    EXPECT_EQ(place->description(), "location info (116.400000, 39.900000)");
}

TEST(KWContents, LocalPicturePathsStayInsideTheApplicationsFolders) {
    base::TestDir dir;
    // The home folder is replaced by a temporary one, and the expected paths below are built from
    // it.
    base::AppHome::setRoot(dir.path());
    const std::string home = dir.path().string();
    // A stored path may carry the home folder of an earlier installation. The part from Documents
    // or Library/Caches onwards is kept and put under the current home. A path that climbs out
    // with ".." reads as absent, while one that names neither folder, such as a web address, comes
    // back unchanged.
    const struct {
        const char* stored;
        std::optional<std::string> read;
    } cases[] = {
        {"/old/home/Documents/pic.jpg", home + "/Documents/pic.jpg"},
        {"/old/home/Library/Caches/Kestwin/u1/KWImageCache/Image_3",
         home + "/Library/Caches/Kestwin/u1/KWImageCache/Image_3"},
        {"/old/home/Documents/../../etc/passwd", std::nullopt},
        {"/etc/passwd", "/etc/passwd"},
        {"http://files/x.jpg", "http://files/x.jpg"},
    };
    for (auto& c : cases) {
        KWImageMessage m;
        m.setImageUrl(std::string(c.stored));
        EXPECT_EQ(m.imageUrl(), c.read) << c.stored;
    }
}

TEST(KWContents, MessagesFromRowsRecordsAndArchives) {
    registerAll();
    // Rows may hold numbers as text: "1" and "1700000000123" are both converted. The id 5000000000
    // is above the 32-bit maximum of 4294967295, so it fails if it is narrowed anywhere. A true
    // direction means received.
    auto m = KWMessage::messageWithJSON({{"conversation_category", "1"},
                                         {"target_id", "t"},
                                         {"id", 5000000000},
                                         {"message_direction", true},
                                         {"object_name", "KW:TxtMsg"},
                                         {"content", R"({"content":"hi"})"},
                                         {"send_time", "1700000000123"}});
    EXPECT_EQ(m->messageDirection, kKWMessageDirectionReceive);
    EXPECT_EQ(m->conversationType, 1u);
    EXPECT_EQ(m->sentTime, 1700000000123);
    ASSERT_TRUE(isExactly<KWTextMessage>(m->content.get()));
    // An unregistered object name costs only the content; the target is still read. A row without
    // a direction counts as sent.
    auto unknown = KWMessage::messageWithJSON({{"object_name", "KW:Nope"}, {"content", "{}"}, {"target_id", "t"}});
    EXPECT_FALSE(unknown->content);
    EXPECT_EQ(unknown->messageDirection, kKWMessageDirectionSend);
    EXPECT_EQ(unknown->targetId, "t");

    // The archive must keep the 64-bit id and time whole and bring the content back as its own
    // class, not as a bare base object.
    auto back = KWMessage::initWithCoder(m->encodeWithCoder());
    EXPECT_EQ(back->messageId, 5000000000);
    EXPECT_EQ(back->sentTime, 1700000000123);
    ASSERT_TRUE(isExactly<KWTextMessage>(back->content.get()));
    EXPECT_EQ(static_cast<KWTextMessage&>(*back->content).content, "hi");

    // Copying a message copies its plain fields but shares the content object. A change to the
    // text through the copy shows in the original, while the changed status does not.
    KWMessage copy = *m;
    copy.sentStatus = 50;
    static_cast<KWTextMessage&>(*copy.content).content = "changed";
    EXPECT_EQ(static_cast<KWTextMessage&>(*m->content).content, "changed");
    EXPECT_NE(m->sentStatus, 50u);

    // No object name is set on this record, so no class can be looked up, yet the body stays
    // available as raw text. The extra comes back as an empty string and not as absent.
    CMessageRecord r;
    r.targetId.Assign("t");
    r.content.Assign(R"({"a":1})");
    r.direction = true;
    auto raw = KWMessage::fromRecord(r, true);
    ASSERT_TRUE(raw->content);
    EXPECT_EQ(raw->content->rawJSONData, R"({"a":1})");
    EXPECT_EQ(raw->extra, "");

    // The clock counts seconds and messages count milliseconds, so 1700000000.5 becomes
    // 1700000000500. The clock is set for the whole process and is therefore cleared again below.
    base::setClock(std::make_shared<base::ManualClock>(1'700'000'000.5));
    // KWSuspendMessage is not among the types registered above, so the message finds no object
    // name for it.
    KWMessage out(1, "t", kKWMessageDirectionSend, 0, std::make_shared<KWSuspendMessage>());
    EXPECT_FALSE(out.objectName);
    EXPECT_EQ(out.sentTime, 1'700'000'000'500);
    base::setClock(nullptr);

    // Without an object name the content cannot be given a type, so there is no latest message.
    // The row itself is kept in jsonDict, where the text can still be found.
    auto conv = KWConversation::conversationWithProperties({{"content", R"({"content":"x"})"}, {"is_top", 1}});
    EXPECT_FALSE(conv->lastestMessage);
    EXPECT_TRUE(conv->isTop);
    EXPECT_TRUE(conv->jsonDict->contains("content"));
    auto convBack = KWConversation::initWithCoder(conv->encodeWithCoder());
    EXPECT_TRUE(convBack->isTop);

    // The fallback name is built from the id while no name is set. It reads the same after
    // archiving, and a real name replaces it.
    KWUserInfo u("u1", std::nullopt, std::nullopt);
    EXPECT_EQ(u.name(), "user<u1>");
    EXPECT_EQ(KWUserInfo::initWithCoder(u.encodeWithCoder()).name(), "user<u1>");
    u.setName("Ann");
    EXPECT_EQ(u.name(), "Ann");

    // These eight bytes are not a playable recording, which shows that archiving copies the audio
    // without converting it.
    auto voice = KWVoiceMessage::messageWithAudio(std::string("RIFF...."), 4);
    KWVoiceMessage voiceBack;
    voiceBack.initWithCoder(voice->encodeWithCoder());
    EXPECT_EQ(voiceBack.wavAudioData(), "RIFF....");
    EXPECT_EQ(voiceBack.duration, 4);
}

TEST(KWContents, UserDataWritesSetPartsAndReadsStringsOnly) {
    // User data with nothing set still encodes to an empty object, not to an absent value.
    EXPECT_EQ(KWUserData().encode(), "{}");
    KWUserData d;
    d.contactInfo.emplace().tel = "123";
    EXPECT_EQ(d.encode(), R"({"contactInfo":{"tel":"123"}})");
    // A part that was created but never filled is still written, so it comes back present with
    // absent fields. A part that was never created stays absent.
    d.clientInfo.emplace();
    auto back = KWUserData::decodeWithJsonString(d.encode());
    ASSERT_TRUE(back.clientInfo);
    EXPECT_FALSE(back.clientInfo->os);
    EXPECT_FALSE(back.accountInfo);
    EXPECT_EQ(back.contactInfo->tel, "123");
    // A value of the wrong type loses only that field: the account part exists, its name is
    // absent, and appVersion is still read.
    auto typed = KWUserData::decodeWithJsonString(std::string(R"({"accountInfo":{"userName":5},"appVersion":"1"})"));
    EXPECT_FALSE(typed.accountInfo->userName);
    EXPECT_EQ(typed.appVersion, "1");
    auto junk = KWUserData::decodeWithJsonString(std::string("not json"));
    EXPECT_FALSE(junk.personalInfo || junk.accountInfo || junk.contactInfo || junk.clientInfo || junk.appVersion);

    KWPublicServiceProfile p;
    // Flags are accepted both as true and as 1.
    p.initContent(std::string(R"({"introduction":"i","follow":true,"isGlobal":1,"menu":[{"name":"m"}]})"));
    EXPECT_EQ(p.introduction, "i");
    EXPECT_TRUE(p.followed && p.global && p.menu);
    // Content that cannot be read leaves the earlier values in place and does not clear them.
    p.initContent(std::string("bad"));
    EXPECT_EQ(p.introduction, "i");
}

TEST(KWContents, NavigationDataReadsTheLocationSwitchAndItsValues) {
    // The spaces around the server address are there to show that they are trimmed. The caller
    // passes the whole location element, or nothing to leave it out.
    auto navi = [](const std::string& location) {
        return KWNaviDataInfo::decodeWithXmlString(
            "<navi><server> 127.0.0.1:8300 </server><uploadServer>up</uploadServer>" + location + "</navi>");
    };
    // The switch arrives as the string "2" and counts as on, so neither a number nor the exact
    // value 1 is required.
    auto on = navi(
        R"(<location>{"configure":"2","conversationTypes":[1,2,3],"maxParticipant":5,"refreshInterval":5,"distanceFilter":10}</location>)");
    EXPECT_EQ(on.server, "127.0.0.1:8300");
    EXPECT_TRUE(on.isOpenLocation);
    EXPECT_EQ(on.locationSupportConversationTypes, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(on.locationMaxParticipant, 5);
    EXPECT_EQ(on.locationRefreshInterval, 5);
    // When the switch is 0 the other location values are not taken over: the text says 5
    // participants, but the field stays 0 and the list of types stays absent.
    auto off = navi(R"(<location>{"configure":0,"conversationTypes":[1],"maxParticipant":5}</location>)");
    EXPECT_FALSE(off.isOpenLocation);
    EXPECT_FALSE(off.locationSupportConversationTypes);
    EXPECT_EQ(off.locationMaxParticipant, 0);
    auto noMax = navi(R"(<location>{"configure":1}</location>)");
    EXPECT_EQ(noMax.locationMaxParticipant, 0);
    // The types must be a JSON array; a comma-separated string is not split.
    auto badTypes = navi(R"(<location>{"configure":1,"conversationTypes":"1,2"}</location>)");
    EXPECT_FALSE(badTypes.locationSupportConversationTypes);
    auto noLocation = navi("");
    EXPECT_EQ(noLocation.uploadServer, "up");
    EXPECT_FALSE(noLocation.isOpenLocation);
    // Broken JSON inside the location element does not spoil the rest of the document, so the
    // server is still read.
    auto badJson = navi("<location>{oops</location>");
    EXPECT_EQ(badJson.server, "127.0.0.1:8300");
    EXPECT_FALSE(KWNaviDataInfo::decodeWithXmlString("not xml").server);
    EXPECT_FALSE(on.isOpenMessageReceipt);

    base::TestDir dir;
    base::AppHome::setRoot(dir.path());
    auto& manager = KWNaviDataManager::sharedInstance();
    // The manager is shared by the process, so what it holds is dropped first, or the read below
    // could return data from earlier use.
    manager.resetForTesting();
    base::UserDefaults::standard().set(kKWNaviDataInfoKey, "");
    EXPECT_FALSE(manager.getNaviData());
    struct Observer : KWNaviObserver {
        int calls = 0;
        void OnNaviDataRefresh(std::shared_ptr<const KWNaviDataInfo>) override { ++calls; }
    };
    auto observer = std::make_shared<Observer>();
    manager.addNaviObserver(observer);
    // Observers are notified and the text is stored even when it is not XML, so an observer has to
    // be ready for data without a server.
    manager.OnNaviData("not xml");
    EXPECT_EQ(observer->calls, 1);
    EXPECT_EQ(base::UserDefaults::standard().string(kKWNaviDataInfoKey), "not xml");
    // The manager outlives this test, so the observer is taken out again. It is identified by its
    // address.
    manager.removeNaviObserver(observer.get());
    base::UserDefaults::standard().set(kKWNaviDataInfoKey, "<navi><server>s</server></navi>");
    // The reset makes the next read go back to the stored text, which was changed directly in the
    // defaults without telling the manager.
    manager.resetForTesting();
    auto first = manager.getNaviData();
    EXPECT_EQ(first->server, "s");
    // Both calls return the same object, so the stored text is not parsed again on each read.
    EXPECT_EQ(manager.getNaviData(), first);
}

}  // namespace

namespace {

// One second of a 440 Hz tone, 16-bit mono PCM at 8 kHz.
std::string tone() {
    std::string pcm;
    for (int i = 0; i < 8000; ++i) {
        // The peak of 8000 is well inside the 16-bit limit of 32767, so the wave is not clipped.
        auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 8000.0));
        // Samples are written low byte first, so 0x1234 becomes 34 12. The 8000 samples make 16000
        // bytes.
        pcm += static_cast<char>(s & 0xFF);
        pcm += static_cast<char>((s >> 8) & 0xFF);
    }
    return pcm;
}

TEST(KWVoice, ARecordingTravelsAsAmrAndPlaysAsWav) {
    auto voice = KWVoiceMessage::messageWithAudio(tone(), 1);
    auto body = parsed(voice->encode());
    EXPECT_EQ(body["duration"], 1);
    auto amr = KWUtilities::dataWithBase64EncodedString(body["content"].get<std::string>());
    ASSERT_TRUE(amr);
    EXPECT_EQ(amr->substr(0, 6), "#!AMR\n");
    // An AMR frame covers 20 ms, so one second gives 50. With the 6-byte file header that is 6 +
    // 1050 = 1056 bytes.
    EXPECT_EQ(amr->size(), 6u + 50 * 21);  // fifty 7.95 kbit/s frames

    KWVoiceMessage received;
    received.decodeWithData(voice->encode());
    // This has to be checked before wavAudioData() is called, because that call converts the
    // received text and then lets go of it.
    EXPECT_TRUE(received.amrBase64Content());
    const auto& wav = received.wavAudioData();
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->substr(0, 4), "RIFF");
    // Each frame decodes to 160 samples of two bytes, which is 320 bytes. Fifty frames give 16000,
    // and the other 48 bytes are not samples.
    EXPECT_EQ(wav->size(), 48u + 50 * 320);
    EXPECT_FALSE(received.amrBase64Content());  // converted once

    // Content that cannot be converted gives absent audio, so a player must check before it uses
    // the result.
    KWVoiceMessage junk;
    junk.decodeWithData(std::string(R"({"content":"bm90IGFtcg=="})"));
    EXPECT_FALSE(junk.wavAudioData());
}

}  // namespace
