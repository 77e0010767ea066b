// KWPublicServiceAuthorizationViewController: the modal page on which the user lets
// an account's page have their public information, or refuses. Its completion hears
// the answer once, after the page has been dismissed. Presented by the public-service
// web page screen, which keeps it while shown; main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

class KWPublicServiceAuthorizationViewController : public ui::ViewController {
public:
    KWPublicServiceAuthorizationViewController(std::string serviceName, std::string serviceProtialUrl,
                                               std::function<void(bool)> completion)
        : completion(std::move(completion)),
          serviceName(std::move(serviceName)),
          serviceProtialUrl(std::move(serviceProtialUrl)) {}
    static std::shared_ptr<KWPublicServiceAuthorizationViewController> initWithServiceName(
        std::string serviceName, std::string serviceProtialUrl, std::function<void(bool)> comletion) {
        return std::make_shared<KWPublicServiceAuthorizationViewController>(
            std::move(serviceName), std::move(serviceProtialUrl), std::move(comletion));
    }
    std::string className() const override { return "KWPublicServiceAuthorizationViewController"; }

    void viewDidLoad() override;
    void onConfirmed(ui::Button& button);
    void onCanceled(ui::Button& button);

    std::function<void(bool)> completion;
    std::string serviceName;
    std::string serviceProtialUrl;
    std::shared_ptr<ui::ImageView> protialView;
    std::shared_ptr<ui::Label> tipLabel;

private:
    void finish(bool agreed);
};
