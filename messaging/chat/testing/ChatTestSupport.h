// Test support for the chat screen: the client over a scripted engine and its real
// store (ClientFixture), a signed-in user, a phone-sized window with a navigation
// controller, and helpers that store received messages and open the screen.
#pragma once

#include <memory>
#include <string>

#include "messaging/chat/KWConversationViewController.h"
#include "messaging/chat/KWMessageCell.h"
#include "messaging/client/testing/ClientTestSupport.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/kit/KWIM.h"
#include "messaging/store/testing/StoreWrites.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

class ChatFixture : public ClientFixture {
public:
    void SetUp() override {
        ClientFixture::SetUp();
        KWIMClient::setShared(client_);
        KWIM::setShared(nullptr);
        openStore();
        connected("me");
        ui::Screen::main().reset();
        ui::Keyboard::shared().reset();
        ui::MenuController::shared().reset();
        window_ = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        screen_.reset();
        nav_.reset();
        window_.reset();
        ui::MenuController::shared().reset();
        KWIM::sharedKWIM()->setGlobalMessagePortraitSize({46, 46});
        KWIMClient::setShared(nullptr);
        ClientFixture::TearDown();
    }
    // A received text stored as the engine stores it, `at` milliseconds since 1970.
    int64_t storeReceived(const std::string& text, int64_t at, const std::string& target = "t1") {
        bool created = false;
        const std::string body = base::Json{{"content", text}}.dump();
        return WritesOf(CMessageStore::GetInstance())
            .InsertMessage(target.c_str(), 1, "KW:TxtMsg", target.c_str(), body.c_str(), nullptr, nullptr, true, 0, 30,
                           at, at, 0, &created);
    }
    // Opens the chat with "t1" (or `screen`) inside a navigation controller.
    std::shared_ptr<KWConversationViewController> open(std::shared_ptr<KWConversationViewController> screen = nullptr) {
        screen_ = screen ? screen : std::make_shared<KWConversationViewController>(1, std::string("t1"));
        // Opened as the conversation list opens it: in her chat session.
        if (!screen_->chat()) screen_->setChatSession(me_);
        nav_ = std::make_shared<ui::NavigationController>(screen_);
        window_->setRootViewController(nav_);
        pump();
        advance(1);
        window_->layoutIfNeeded();
        return screen_;
    }
    // The message cell showing row `i`, laid out and with its status marks applied.
    std::shared_ptr<KWMessageCell> messageCellAt(long i) {
        window_->layoutIfNeeded();
        pump();
        return std::dynamic_pointer_cast<KWMessageCell>(
            screen_->conversationMessageCollectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(i, 0)));
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& m : screen_->conversationDataRepository) {
            if (auto t = std::dynamic_pointer_cast<KWTextMessage>(m->content))
                out.push_back(t->content.value_or(""));
            else
                out.push_back("<" + m->objectName.value_or("") + ">");
        }
        return out;
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<KWConversationViewController> screen_;
};
