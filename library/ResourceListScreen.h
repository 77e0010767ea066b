// ResourceListScreen: what every library list of resource rows shares: filling a
// row, the favourite and download buttons of the rows, opening a resource by its
// kind (audio and video in the movie player, pictures in the picture viewer, html
// pages in the web page screen; kinds it does not know do nothing), and the
// alerts when a resource can be opened neither locally nor online. Downloads run
// in ResourceDownloads, so a file has one download at a time whichever list or
// row asked, a row filled again shows the running download's progress, and a row
// whose download runs is never opened.
//
// The lists differ only in the Behaviour flags they pass. Each list owns its own
// table and rows; this class owns the picture viewer and the movie player it shows.
// Made with std::make_shared; main thread only.
#pragma once

#include <memory>
#include <string>

#include "frame/views/ScanImageView.h"
#include "library/ResourceDownloads.h"
#include "library/SaveTreasuryMode.h"
#include "library/TLibTableViewCell.h"
#include "platform/media/MoviePresentation.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "frame/Session.h"

namespace media {
class MoviePlayerViewController;
}

namespace library {

// Moves a view laid at the top of a screen that lies under the navigation bar to
// below the bar, keeping its bottom edge.
void placeBelowBar(ui::View& table, double barBottom);

class ResourceListScreen : public ui::ViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public TLibDownloadDelegate,
                           public frame::ScanImageDelegate,
                           public ResourceDownloads::Observer {
public:
    struct Behaviour {
        bool opensPresentCopy = true;       // a download tap on a present copy opens it
        bool reloadsAtStart = true;         // the table is redrawn when a download starts
        bool keepsDownload = true;          // a download tap adds the record to the keeper
        bool showsDownloadState = true;     // rows show the download state and progress
        bool opensLocalHtml = false;        // a downloaded html page opens in the web screen
        bool buttonBackAfterStart = false;  // the row shows its button again at once
    };

    ~ResourceListScreen() override;

    // TLibDownloadDelegate
    void CollectionLib(long row, bool favoured) override;
    void DownLoadLib(long row) override;
    void downloadFileURL(const std::string& url, const ResourceRef& record, long row);

    // A tap on the row: the local copy when there is one, else the online address.
    void openResourceAt(long row);
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;
    void BackToPre();
    void LocalPlayer(const TCateLibMode& record);
    void OnLine(const TCateLibMode& record);
    void createMPPlayerController(const std::string& url);
    void movieFinishedCallback();
    void showDownLoadPic(const std::string& path);
    void RemoveView() override;

    void resourceDownloadEnded(const std::string& libId, bool succeeded) override;

    const std::shared_ptr<frame::ScanImageView>& scanIV() const { return scanIV_; }
    const std::shared_ptr<media::MoviePlayerViewController>& moviePlayer() const { return movie_.player(); }
    const Behaviour& behaviour() const { return behaviour_; }

    // The list the rows show, row n showing record n.
    virtual ResourceList& shownResources() = 0;
    virtual ui::TableView* resourceTable() const = 0;
    // The table section that holds the resources.
    virtual long resourceSection() const { return 0; }

protected:
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in; its work goes there
    explicit ResourceListScreen(Behaviour behaviour) : behaviour_(behaviour) {}

    // Subclasses call this once their view has loaded.
    void watchDownloads();
    ResourceRef resourceAt(long row);
    // A reused or new row, filled for `row` as the behaviour says.
    std::shared_ptr<TLibTableViewCell> resourceCell(ui::TableView& table, long row, double rowHeight,
                                                    const std::string& reuseIdentifier = "ShoWLibaryView");
    // Opens the push target (the web page screen) on this screen's navigation.
    void pushPage(std::shared_ptr<ui::ViewController> page);
    // The bottom edge of the navigation bar (64 before the screen is in one).
    double navigationBarBottom() const;
    // A table laid from the top of a view that lies under the navigation bar starts
    // below the bar (where other systems inset its rows by themselves).
    void insetBelowBar(ui::TableView& table) const;
    void addBackButton();

private:
    void hookProgress(TLibTableViewCell& cell, const TCateLibMode& record);
    void openPresent(const TCateLibMode& record, const std::string& path, bool withHtml);

    Behaviour behaviour_;
    std::shared_ptr<frame::ScanImageView> scanIV_;
    media::MoviePresentation movie_;
};

}  // namespace library
