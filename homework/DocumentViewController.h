// DocumentViewController: shows one question attachment that is neither a picture
// nor a playable sound or movie in a web view, titled with the attachment's name.
// The web view tells a document's type by its extension, so the file is viewed
// through a copy carrying the lower-cased suffix. The copy lives in a private
// temporary folder under a name of its own, and leaving the navigation stack, by
// whatever way, deletes only that copy: nothing of the homework folder is ever
// written or removed. A suffix that is not a plain extension (letters and digits)
// gets no copy and shows an empty page.
//
// Pushed by the answer screen; main thread only (the copy and its removal run on
// the global queue).
#pragma once

#include <memory>
#include <string>

#include "frame/views/RootViewController.h"
#include "platform/web/WebView.h"
#include "frame/Session.h"

namespace homework {

class DocumentViewController : public frame::RootViewController {
public:
    std::string className() const override { return "DocumentViewController"; }

    std::string path;         // the attachment's file
    std::string fileSufferx;  // lower-cased "fileSuffix", no dot
    std::string fileName;     // the title

    void viewDidLoad() override;
    void goBack() override;
    void didMoveToParentViewController(ui::ViewController* parent) override;

    const std::shared_ptr<web::WebView>& webView() const { return webView_; }
    // The copy the web view shows; empty until it is made (or when refused).
    const std::string& copyPath() const { return copy_; }

private:
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in
    std::shared_ptr<web::WebView> webView_;
    std::string copy_;
    bool left_ = false;
};

}  // namespace homework
