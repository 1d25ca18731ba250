// The Session as the SDK's callback object: identity, reference counting, and a life without the SDK.
#include "session/session.h"

#include <gtest/gtest.h>

// Exercises a Session that was never opened, so its fields, reference count and callback methods
// are checked without a codec or clip. The count starts at one; a successful QueryInterface or
// AddRef raises it and Release lowers it, but reaching zero doesn't destroy the object. Each test
// makes its own Session, so no count carries over.
TEST(SessionIdentity, StartsWithTheDocumentedDefaults)
{
    Session session;
    EXPECT_EQ(session.refCount.load(), 1u);
    EXPECT_FALSE(session.factory || session.device || session.codec || session.resourceManager || session.clip ||
                 session.clipAttributes);
    EXPECT_TRUE(session.settings.isEmpty());
    EXPECT_FALSE(session.frameControlsReported);
    EXPECT_EQ(session.backend, "cpu");
    EXPECT_TRUE(session.deviceName.isEmpty());
    EXPECT_EQ(session.status, 0);
    EXPECT_TRUE(session.image.isNull());
    EXPECT_EQ(session.resolutionScale, 0x66756C6Cu);
    EXPECT_EQ(session.width, 0u);
    EXPECT_EQ(session.height, 0u);
    EXPECT_EQ(session.frameCount, 0u);
    EXPECT_EQ(session.frameRate, 0.0f);
    EXPECT_TRUE(session.info.isEmpty());
}

TEST(SessionIdentity, AnswersForItsTwoInterfacesOnly)
{
    const CFUUIDBytes unknown = IUnknownUUID;
    const struct {
        CFUUIDBytes iid;
        HRESULT result;
    } cases[] = {
        {unknown, S_OK},
        {IID_IBlackmagicRawCallback, S_OK},
        {IID_IBlackmagicRaw, E_NOINTERFACE},
        {IID_IBlackmagicRawClip, E_NOINTERFACE},
        {CFUUIDBytes{0xE9, 0xF9, 0x8F, 0xAC, 0x33, 0xDB, 0x4A, 0x65, 0xBB, 0x94, 0x8A, 0x82, 0xB0, 0x27, 0xAE, 0xD1},
         E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        // A new Session for each row, so the count starts at 1 whatever the row before did.
        Session session;
        void* stored = &session.status; // anything but null, to see it overwritten
        EXPECT_EQ(session.QueryInterface(c.iid, &stored), c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(stored, static_cast<IBlackmagicRawCallback*>(&session));
            // Both interfaces have to lead to one address, since COM callers compare IUnknown
            // pointers to recognise the same object.
            EXPECT_EQ(static_cast<void*>(static_cast<IUnknown*>(&session)), stored);
            EXPECT_EQ(session.refCount.load(), 2u);
        } else {
            EXPECT_EQ(stored, nullptr);
            EXPECT_EQ(session.refCount.load(), 1u);
        }
    }
}

TEST(SessionIdentity, NullOutPointerIsRefused)
{
    Session session;
    // The interface is one it supports, so the null pointer alone causes the refusal; no reference
    // is handed out, so the count must not rise.
    EXPECT_EQ(session.QueryInterface(IID_IBlackmagicRawCallback, nullptr), E_POINTER);
    EXPECT_EQ(session.refCount.load(), 1u);
}

TEST(SessionIdentity, ReleaseToZeroLeavesTheSessionUsable)
{
    Session session;
    EXPECT_EQ(session.AddRef(), 2u);
    EXPECT_EQ(session.Release(), 1u);
    // The object is on the stack, so a Release that deleted at zero would free memory that never
    // came from new.
    EXPECT_EQ(session.Release(), 0u);
    // Still alive: its fields and callbacks work, and it answers queries again.
    session.TrimProgress(nullptr, 0.5f);
    session.PreparePipelineComplete(nullptr, E_FAIL);
    session.ReadAudioComplete(nullptr, E_FAIL, nullptr);
    session.SidecarMetadataParseWarning(nullptr, nullptr, 3, nullptr);
    session.SidecarMetadataParseError(nullptr, nullptr, 3, nullptr);
    void* stored = nullptr;
    EXPECT_EQ(session.QueryInterface(IID_IBlackmagicRawCallback, &stored), S_OK);
    EXPECT_EQ(session.refCount.load(), 1u);
    // The E_FAIL given to the pipeline and audio callbacks above isn't recorded in status.
    EXPECT_EQ(session.status, 0);
}

TEST(SessionIdentity, UnopenedSessionGoesWithoutTouchingTheSdk)
{
    // No codec: the destructor makes no call, so nothing here may need a loaded SDK.
    auto* session = new Session;
    session->info.insert("width", 1);
    // Deleted directly with the count still at 1: its owner ends its life, not Release.
    delete session;
    SUCCEED();
}
