#include "homework/AssignmentDetailViewController.h"

#include <algorithm>
#include <cstdio>

#include "app/frame/DataBase.h"
#include "app/frame/FrameAlerts.h"
#include "app/frame/Helper.h"
#include "app/frame/StringHelper.h"
#include "app/views/Common.h"
#include "app/views/PhotoAlbumManager.h"
#include "homework/AccessTool.h"
#include "homework/CommonStatusBar.h"
#include "homework/DocumentViewController.h"
#include "homework/HomeworkCommon.h"
#include "homework/ResourceKind.h"
#include "homework/VideoViewController.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/device/ProximitySensor.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/MoviePlayerViewController.h"
#include "platform/media/VideoAsset.h"
#include "platform/media/VideoExportSession.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace homework {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<app::FrameAlerts> alerts() { return app::FrameAlerts::current(); }

void showError(const std::string& text) {
    if (auto a = alerts()) a->showProgressError(text);
}

std::string decimal(long long value) { return std::to_string(value); }

double screenWidth() { return ui::Screen::main().bounds().size.width; }

}  // namespace

AssignmentDetailViewController::AssignmentDetailViewController() {
    // The view starts under the navigation bar, so the list and the input bar are
    // laid out from the view's own origin.
    setEdgesForExtendedLayout(ui::RectEdgeNone);
}

AssignmentDetailViewController::~AssignmentDetailViewController() {
    base::NotificationCenter::shared().removeObserver(this);
    if (verifyTimer_) verifyTimer_->invalidate();
    // A recording still running would keep its encoder waiting for an end.
    if (recording_ && recoder_) recoder_->touchOut();
}

std::shared_ptr<AssignmentDetailViewController> AssignmentDetailViewController::self() {
    return std::static_pointer_cast<AssignmentDetailViewController>(shared_from_this());
}

std::string AssignmentDetailViewController::homeworkFolder() const {
    return app::StringHelper::getTaskAskPath(aMode_->assignmentId.value_or(""));
}

std::string AssignmentDetailViewController::answerFolder() const {
    return app::StringHelper::getTaskZipToFilePath(aMode_->assignmentId.value_or(""));
}

std::string AssignmentDetailViewController::questionFolderInAnswers() const {
    const auto folder = base::confinedJoin(answerFolder(), JsonData_.QuestionId);
    return folder ? folder->string() : std::string();
}

// --- opening -------------------------------------------------------------------------------

void AssignmentDetailViewController::InitWith(std::shared_ptr<AsmMode> record, int type) {
    aMode_ = std::move(record);
    verifyType_ = type;
    readPackage();
    const std::string id = aMode_->assignmentId.value_or("");
    for (const auto& row : app::DataBase::sharedDataBase().selectAllItemInTable(AnswerMode::recordTableName(id),
                                                                                StuAnsMode::classInfo())) {
        const auto it = row.find("assignmentId");
        if (it == row.end() || it->second != id) continue;
        base::Json dictionary = base::Json::object();
        for (const auto& [key, value] : row) dictionary[key] = value;
        smode_ = StuAnsMode::getmodefromdic(dictionary);  // the last such row wins
    }
}

void AssignmentDetailViewController::readPackage() {
    const auto text = base::readFile(app::StringHelper::gettaskIniPath(aMode_->assignmentId.value_or("")));
    jsonDic_ = text ? base::parseJson(*text).value_or(nullptr) : base::Json(nullptr);
    if (!jsonDic_.is_object()) {
        jsonDic_ = nullptr;
        return;
    }
    JsonData_.QuestionList = base::arrayMember(jsonDic_, "questionList");
    JsonData_.ResourceList = base::arrayMember(jsonDic_, "resourceList");
    JsonData_.AssignmentId = base::stringOrEmpty(jsonDic_, "assignmentId");
    if (!JsonData_.QuestionList.empty())
        JsonData_.QuestionId = base::stringOrEmpty(JsonData_.QuestionList.at(0), "questionId");
}

std::string AssignmentDetailViewController::questionPagePath() const {
    if (JsonData_.QuestionId.empty()) return {};
    const auto folder = base::confinedJoin(homeworkFolder(), JsonData_.QuestionId);
    if (!folder) return {};
    const auto page = base::confinedJoin(*folder, JsonData_.QuestionId + ".html");
    return page ? page->string() : std::string();
}

void AssignmentDetailViewController::viewDidLoad() {
    setTitle("任务详情");
    auto& center = base::NotificationCenter::shared();
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    center.addObserver(this, ui::kKeyboardWillShowNotification, nullptr, [weak](const base::Notification& n) {
        if (auto s = weak.lock()) s->keyboardWillShow(n);
    });
    center.addObserver(this, ui::kKeyboardWillHideNotification, nullptr, [weak](const base::Notification& n) {
        if (auto s = weak.lock()) s->keyboardWillHide(n);
    });
    auto back = app::Common::GetButtonWithPic("NavBtn_back.png");
    back->setTag(kBackTag);
    back->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { BackToPre(); });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
    view()->setBackgroundColor(gfx::Color::white());

    const double W = screenWidth();
    Asmdetail_ = std::make_shared<AsmDetailView>(gfx::Rect{0, 0, W, 70}, std::weak_ptr<AsmDetailDelegate>());
    AsmContent_ = std::make_shared<ui::View>(gfx::Rect{0, 0, W, 70});
    AsmContent_->setBackgroundColor(gfx::Color::white());
    view()->addSubview(AsmContent_);
    ContentWebView_ = std::make_shared<web::WebView>(view()->bounds());
    ContentWebView_->setPageScriptsEnabled(false);  // only the page's text is wanted

    const gfx::Rect bounds = view()->bounds();
    AnsTableView_ = std::make_shared<ui::TableView>(gfx::Rect{0, 0, W, bounds.size.height});
    AnsTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
    AnsTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
    AnsTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    AnsTableView_->setBackgroundColor(gfx::Color::white(0.9333));
    view()->addSubview(AnsTableView_);

    const std::string id = aMode_->assignmentId.value_or("");
    app::DataBase::sharedDataBase().createTableWithObject(AnswerMode(), app::StringHelper::getAnswerTableName(id));
    Asmdetail_->SetAsmDeTail(*aMode_);

    ContentWebView_->setDelegate(std::static_pointer_cast<web::WebViewDelegate>(self()));
    if (auto url = net::Url::fromFilePath(questionPagePath())) ContentWebView_->loadRequest({*url});

    lastOpenfileDate_ = base::clock().now();
    setAnswerBeginTime();
}

void AssignmentDetailViewController::viewWillAppear(bool) {
    if (verifyType_ == 1) showError("该任务已经失效");
    keyBordViewWithMode();
    if (IscanEdit_ && !navigationItem().rightBarButtonItem()) {
        auto button = std::make_shared<ui::Button>();
        button->setFrame({0, 6, 67, 23});
        button->setTag(kSubmitTag);
        app::Common::createLabelWithFrame({0, 0, 65, 22}, gfx::Color::clear(), "提交", gfx::TextAlignment::Right,
                                          gfx::Color::white(), gfx::Font::systemFont(18), button.get());
        button->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { alertShow(); });
        navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(button));
    }
    initTableview();
}

void AssignmentDetailViewController::keyBordViewWithMode() {
    IscanEdit_ = !(verifyType_ == 1 || verifyType_ == 2);
    const gfx::Rect bounds = view()->bounds();
    // One bar for the life of the screen: coming back from the picker or a player
    // shows the same bar again instead of stacking another.
    if (!ChatkeyBordView_) {
        ChatkeyBordView_ =
            std::make_shared<KeyBordVIew>(gfx::Rect{0, bounds.size.height - 44, bounds.size.width, 44}, IscanEdit_);
        ChatkeyBordView_->initialData();
        ChatkeyBordView_->setDelegate(std::static_pointer_cast<KeyBordVIewDelegate>(self()));
        view()->addSubview(ChatkeyBordView_);
    }
    ChatkeyBordView_->setHidden(!IscanEdit_);
}

void AssignmentDetailViewController::initTableview() {
    initwithTableData();
    if (AnsTableView_->tableHeaderView() != AsmContent_) AnsTableView_->setTableHeaderView(AsmContent_);
    const gfx::Rect bounds = view()->bounds();
    AnsTableView_->setFrame({0, 0, screenWidth(), bounds.size.height - (IscanEdit_ ? 44 : 0)});
    AnsTableView_->reloadData();
}

void AssignmentDetailViewController::webViewDidFinishLoad(web::WebView& webView) {
    ContentText_ = webView.stringByEvaluatingJavaScriptFromString("document.body.innerText");
    const double W = screenWidth();
    const float h =
        app::Common::GetHeigtWith(ContentText_, float(view()->bounds().size.width), gfx::Font::systemFont(14));
    if (ContentView_) ContentView_->removeFromSuperview();
    ContentView_ = std::make_shared<ui::TextView>(gfx::Rect{0, 0, W, h + 10.0});
    ContentView_->setText(ContentText_);
    ContentView_->setFont(gfx::Font::systemFont(14));
    ContentView_->setEditable(false);
    ContentView_->setUserInteractionEnabled(false);

    if (AttachmentView_) AttachmentView_->removeFromSuperview();
    AttachmentView_ = GetResourceView();

    const double header = Asmdetail_->frame().size.height, text = ContentView_->frame().size.height;
    ContentView_->setFrame({0, header, W, text});
    gfx::Rect box = AttachmentView_->frame();
    box.origin = {5, header + text};
    AttachmentView_->setFrame(box);
    AsmContent_->setFrame({0, 0, W, header + text + box.size.height + 10});
    AsmContent_->addSubview(Asmdetail_);
    AsmContent_->addSubview(ContentView_);
    AsmContent_->addSubview(AttachmentView_);
    AnsTableView_->setTableHeaderView(nullptr);  // the header's height changed
    initTableview();
}

// --- the list -----------------------------------------------------------------------------------

void AssignmentDetailViewController::initwithTableData() {
    ShowMessageCellArr_.clear();
    auto& db = app::DataBase::sharedDataBase();
    LoaddataArr_.clear();
    if (smode_ && smode_->answerItemTableName)
        LoaddataArr_ = db.selectAllItemInTable(*smode_->answerItemTableName, AnswerMode::classInfo());
    currentAnswerItem_ = int(LoaddataArr_.size()) + 1;

    auto& helper = app::Helper::shareHelper();
    const auto teacher = HomeworkCommon::GetTeacherInfFrom(*aMode_);
    const std::string teacherName = teacher ? teacher->teacherName.value_or("") : "";
    const std::string teacherIcon = teacher ? teacher->portraitUrl.value_or("") : "";
    auto field = [](const app::Row& row, const char* key) {
        const auto it = row.find(key);
        return it == row.end() ? std::string() : it->second;
    };
    std::vector<ChartMessage> own, teachers;
    for (const auto& row : LoaddataArr_) {
        ChartMessage m;
        m.content = field(row, "answerItem");
        m.contentType = intOf(field(row, "answerType"));
        m.time = field(row, "createTime");
        m.name = helper.userName().value_or("");
        m.icon = helper.portraitUrl().value_or("");
        m.ClassId = aMode_->classId.value_or("");
        m.StuId = helper.userId().value_or("");
        m.messageType = 1;
        if (field(row, "isPiGai") == "1") {
            m.messageType = 0;
            m.name = teacherName;
            m.icon = teacherIcon;
        }
        m.resourceIndex = intOf(field(row, "answerNum"));
        m.assignmentId = aMode_->assignmentId.value_or("");
        m.questionId = JsonData_.QuestionId;
        if (m.resourceIndex >= currentAnswerItem_) currentAnswerItem_ = m.resourceIndex + 1;
        (m.messageType == 1 ? own : teachers).push_back(std::move(m));
    }
    // A voice still recording or encoding holds its number.
    if (voiceNumber_ && *voiceNumber_ >= currentAnswerItem_) currentAnswerItem_ = *voiceNumber_ + 1;

    auto byTime = [](std::vector<ChartMessage>& items) {
        std::stable_sort(items.begin(), items.end(),
                         [](const ChartMessage& a, const ChartMessage& b) { return a.time < b.time; });
    };
    // A time the server never gave has no row (it would read as 1970).
    auto timeRow = [&](const std::optional<std::string>& when) {
        if (intOf(when) == 0) return;
        ChartMessage t;
        t.showTime = true;
        t.CommitTime = when.value_or("");
        ShowMessageCellArr_.push_back(t);
    };
    const int status = aMode_->status(), type = aMode_->type();
    if (status >= 4 && type != 4) timeRow(aMode_->beginSubmitTime);
    byTime(own);
    ShowMessageCellArr_.insert(ShowMessageCellArr_.end(), own.begin(), own.end());
    if (status >= 7 && type != 4) timeRow(aMode_->endSendbackTime);
    if (aMode_->statusId == "10" && aMode_->score() >= 1) {
        ChartMessage flower;
        char text[64];
        std::snprintf(text, sizeof text, "恭喜你获得%d朵小红花", aMode_->score());
        flower.content = text;
        flower.contentType = 1;
        flower.messageType = 0;
        flower.name = teacherName;
        flower.icon = teacherIcon;
        flower.ClassId = aMode_->classId.value_or("");
        flower.StuId = helper.userId().value_or("");
        flower.resourceIndex = int(ShowMessageCellArr_.size());
        flower.assignmentId = aMode_->assignmentId.value_or("");
        flower.questionId = JsonData_.QuestionId;
        ShowMessageCellArr_.push_back(flower);
        byTime(teachers);
        ShowMessageCellArr_.insert(ShowMessageCellArr_.end(), teachers.begin(), teachers.end());
    } else if (status == 8 || status == 9) {
        // Sent back: the teacher's remarks are why, so they show under the answers.
        byTime(teachers);
        ShowMessageCellArr_.insert(ShowMessageCellArr_.end(), teachers.begin(), teachers.end());
    }
    if (AnsTableView_) AnsTableView_->reloadData();
}

long AssignmentDetailViewController::numberOfRowsInSection(ui::TableView&, long) {
    return long(ShowMessageCellArr_.size());
}

std::shared_ptr<ui::TableViewCell> AssignmentDetailViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                         const ui::IndexPath& path) {
    const std::string identifier = "cell" + std::to_string(path.row);
    auto cell = std::dynamic_pointer_cast<ChartTableViewCell>(table.dequeueReusableCell(identifier));
    const bool pad = ui::Screen::main().isPad();
    if (!cell) {
        auto delegate = std::static_pointer_cast<ChartTabelCellDelegate>(self());
        cell = pad ? ChartTableViewCell::initForPadWithStyle(ui::TableViewCellStyle::Value1, identifier, delegate)
                   : ChartTableViewCell::initWithStyle(ui::TableViewCellStyle::Value1, identifier, delegate);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    if (path.row >= 0 && size_t(path.row) < ShowMessageCellArr_.size()) {
        const auto& message = ShowMessageCellArr_[size_t(path.row)];
        if (pad)
            cell->SetMVForPadWith(message, path.row);
        else
            cell->SetMVWith(message, path.row);
    }
    return cell;
}

std::optional<double> AssignmentDetailViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                              const ui::IndexPath& path) {
    if (path.row < 0 || size_t(path.row) >= ShowMessageCellArr_.size()) return 0.0;
    return double(ChartTableViewCell::GetHeight(ShowMessageCellArr_[size_t(path.row)]));
}

void AssignmentDetailViewController::ChartTableViewToLastItem() {
    const long rows = long(ShowMessageCellArr_.size());
    if (rows >= 2) AnsTableView_->scrollToRowAtIndexPath({0, rows - 1}, ui::TableViewScrollPosition::Bottom, true);
}

void AssignmentDetailViewController::BackToPre() {
    // A screen that was left stops watching its window: the list checks it again.
    if (verifyTimer_) verifyTimer_->invalidate();
    if (auto nav = navigationController()) nav->popViewController(false);
}

// --- keyboard -------------------------------------------------------------------------------------

void AssignmentDetailViewController::KeyBordViewTextFiledBegin(KeyBordVIew& bar, ui::TextField&) {
    gfx::Rect frame = view()->frame();
    viewTop_ = navigationController() ? navigationController()->contentFrameFor(*this).origin.y : 0;
    frame.origin.y = viewTop_ - 252;
    view()->setFrame(frame);
    if (!hideKeyboardTap_) {
        std::weak_ptr<KeyBordVIew> weakBar = std::static_pointer_cast<KeyBordVIew>(bar.shared_from_this());
        hideKeyboardTap_ = std::make_shared<ui::TapGestureRecognizer>([weakBar](ui::GestureRecognizer&) {
            if (auto b = weakBar.lock()) b->textkeyBordHide();
        });
        view()->addGestureRecognizer(hideKeyboardTap_);
    }
}

void AssignmentDetailViewController::keyboardWillShow(const base::Notification& note) {
    const auto end = ui::Keyboard::endFrame(note.userInfo);
    if (!end) return;
    gfx::Rect frame = view()->frame();
    frame.origin.y = viewTop_ - double(long(end->size.height));
    view()->setFrame(frame);
}

void AssignmentDetailViewController::keyboardWillHide(const base::Notification&) {
    gfx::Rect frame = view()->frame();
    frame.origin.y = viewTop_;
    view()->setFrame(frame);
}

void AssignmentDetailViewController::viewDidDisappear(bool) {
    stopPlaying();
    storeAnswerRecord();
}

void AssignmentDetailViewController::storeAnswerRecord() {
    if (!smode_) return;
    auto& db = app::DataBase::sharedDataBase();
    const std::string table = AnswerMode::recordTableName(aMode_->assignmentId.value_or(""));
    const auto rows = db.selectAllItemInTable(table, StuAnsMode::classInfo());
    if (rows.empty()) {
        db.createTableWithObject(StuAnsMode(), table);
        db.insertWithObject(*smode_, table);
        return;
    }
    for (const auto& row : rows) {
        const auto it = row.find("assignmentId");
        if (it != row.end() && smode_->assignmentId && it->second == *smode_->assignmentId) {
            db.updateWithObject(*smode_, table, std::string("assignmentId"), smode_->assignmentId);
            return;
        }
    }
    db.insertWithObject(*smode_, table);  // once, whatever the other rows
}

// --- answering --------------------------------------------------------------------------------------

ChartMessage AssignmentDetailViewController::newItem(int contentType) {
    auto& helper = app::Helper::shareHelper();
    ChartMessage m;
    m.messageType = 1;
    m.contentType = contentType;
    m.name = helper.userName().value_or("");
    m.icon = helper.portraitUrl().value_or("");
    m.ClassId = aMode_->classId.value_or("");
    m.StuId = helper.userId().value_or("");
    m.resourceIndex = currentAnswerItem_++;
    m.assignmentId = aMode_->assignmentId.value_or("");
    m.questionId = JsonData_.QuestionId;
    m.time = decimal(static_cast<long long>(base::clock().now()));
    return m;
}

AnswerMode AssignmentDetailViewController::getAnswerModeForChartMessage(const ChartMessage& message) const {
    AnswerMode item;
    item.answerItem = message.contentType == 2
                          ? message.questionId + "/" + std::to_string(message.resourceIndex) + ".cmimg"
                          : message.content;
    item.answerNum = std::to_string(message.resourceIndex);
    item.answerType = std::to_string(message.contentType);
    item.createTime = message.time;
    return item;
}

void AssignmentDetailViewController::SaveMessageDB(const ChartMessage& message) {
    auto& db = app::DataBase::sharedDataBase();
    const std::string id = aMode_->assignmentId.value_or("");
    const AnswerMode item = getAnswerModeForChartMessage(message);
    db.insertWithObject(item, app::StringHelper::getAnswerTableName(id));
    const bool tableHasRows = smode_ && smode_->answerItemTableName &&
                              !db.selectAllItemInTable(*smode_->answerItemTableName, AnswerMode::classInfo()).empty();
    if (tableHasRows) {
        db.insertWithObject(item, *smode_->answerItemTableName);
    } else {
        if (!smode_) {
            StuAnsMode record;
            record.assignmentId = aMode_->assignmentId;
            record.classId = aMode_->classId;
            record.beginAnswerTime = aMode_->beginAnswerTime;
            record.endAnswerTime = aMode_->endAnswerTime;
            record.beginSubmitTime = aMode_->beginSubmitTime;
            record.endSubmitTime = aMode_->endSubmitTime;
            record.beginSendbackTime = aMode_->beginSendbackTime;
            record.endSendbackTime = aMode_->endSendbackTime;
            smode_ = record;
        }
        smode_->answerItemTableName = AnswerMode::itemTableName(id);
        db.createTableWithObject(AnswerMode(), *smode_->answerItemTableName);
        db.insertWithObject(item, *smode_->answerItemTableName);
        // Written now, not only when the screen goes away: after a kill the items
        // would otherwise be hidden and their numbers (and files) taken again.
        storeAnswerRecord();
    }
    initwithTableData();
    ChartTableViewToLastItem();
}

void AssignmentDetailViewController::KeyBordViewTextFiledReturn(KeyBordVIew&, ui::TextField& field) {
    const std::string text = field.text();
    if (text.empty()) return showError("发送文字不能为空！");
    if (field.textUtf16().size() > 500) return showError("发送字数不能超过500个！");
    if (app::StringHelper::stringContainsEmoji(field.textUtf16())) return showError("文字中不能包含表情符号!");
    ChartMessage item = newItem(1);
    item.content = text;
    ShowMessageCellArr_.push_back(item);
    AnsTableView_->reloadData();
    field.resignFirstResponder();
    gfx::Rect frame = view()->frame();
    frame.origin.y = viewTop_;
    view()->setFrame(frame);
    field.setText("");
    if (!questionFolderInAnswers().empty()) (void)base::makeFolders(questionFolderInAnswers());
    SaveMessageDB(item);
}

void AssignmentDetailViewController::beginRecord() {
    stopPlaying();
    if (recoder_ && recoder_->recorder() && recoder_->recorder()->isRecording()) return;
    const std::string folder = questionFolderInAnswers();
    if (folder.empty()) return;
    recording_ = true;
    const fs::path recording =
        base::AppHome::tmp() / (decimal(static_cast<long long>(base::clock().now() * 1000)) + ".wmv");
    recoder_ = std::make_shared<Recoder>();
    recoder_->setDelegate(std::static_pointer_cast<RecoderDelegate>(self()));
    (void)base::makeFolders(folder);
    // The number is taken now, so that a text sent while this voice is still being
    // encoded cannot take it and leave the file and the item apart.
    voiceNumber_ = currentAnswerItem_++;
    recoder_->setRecoder(recording, fs::path(folder) / (std::to_string(*voiceNumber_) + ".cmaud"));
    recoder_->startRecord();
}

void AssignmentDetailViewController::finishRecord() {
    if (!recording_ || !recoder_) return;
    recording_ = false;
    // A recorder that could not start has recorded nothing, so it is discarded too.
    if (recoder_->currentTime() < 1.0) {
        recoder_->touchOut();
        voiceNumber_.reset();
        return;
    }
    recoder_->stopRecord();
}

void AssignmentDetailViewController::cancleRecord() {
    if (recoder_) recoder_->cancleRecord();
}

void AssignmentDetailViewController::ReRecord() {
    if (recoder_) recoder_->reRecorde();
}

void AssignmentDetailViewController::touchOut() {
    if (!recording_) return;
    recording_ = false;
    if (recoder_) recoder_->touchOut();
    voiceNumber_.reset();
}

void AssignmentDetailViewController::SaveFileDone() {
    if (!voiceNumber_) return;
    const int number = *voiceNumber_;
    voiceNumber_.reset();
    ChartMessage item = newItem(3);
    --currentAnswerItem_;  // the voice's number was taken when recording began
    item.resourceIndex = number;
    item.content = JsonData_.QuestionId + "/" + std::to_string(number) + ".cmaud";
    SaveMessageDB(item);
    if (recoder_) recoder_->hideview();
    ChartTableViewToLastItem();
}

void AssignmentDetailViewController::SaveFileFailed() {
    voiceNumber_.reset();
    if (recoder_) recoder_->hideview();
}

void AssignmentDetailViewController::addBtnClick() {
    stopPlaying();
    auto picker = std::make_shared<media::MultiImagePickerController>(library_);
    picker->setDelegate(std::static_pointer_cast<media::MultiImagePickerControllerDelegate>(self()));
    picker->showsCancelButton = true;
    picker->allowsMultipleSelection = true;
    picker->minimumNumberOfSelection = 1;
    picker->maximumNumberOfSelection = 5;
    picker->filter = media::AssetsFilter::AllAssets;
    picker->selectedAssets.clear();
    VideoViewController::offerIn(picker);
    app::PhotoAlbumManager::saveCapturesOf(*picker);
    presentViewController(picker, true);
}

void AssignmentDetailViewController::didCancel(media::MultiImagePickerController& picker) {
    picker.dismissViewController(true);
}

void AssignmentDetailViewController::didFinishPickingAssets(media::MultiImagePickerController& picker,
                                                            const std::vector<std::shared_ptr<media::Asset>>& assets) {
    if (picker.presentingViewController()) picker.dismissViewController(true);
    pickedAssets_ = assets;
    const std::string folder = questionFolderInAnswers();
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    for (const auto& asset : assets) {
        if (!asset) continue;
        if (asset->type() == media::AssetType::Photo) {
            ChartMessage item = newItem(2);
            item.content = JsonData_.QuestionId + "/" + std::to_string(item.resourceIndex) + ".cmimg";
            const auto target = base::confinedJoinRelative(answerFolder(), item.content);
            auto image = asset->fullScreenImage();
            const auto png = image ? image->pngData() : std::nullopt;
            if (folder.empty() || !target || !png) continue;  // a failed fetch adds nothing
            (void)base::makeFolders(folder);
            if (!base::writeFileAtomic(*target, *png)) continue;
            base::DispatchQueue::main()->async([weak, item] {
                if (auto s = weak.lock()) s->SaveMessageDB(item);
            });
        } else {
            addVideoItem(asset->filePath());
        }
    }
}

void AssignmentDetailViewController::didCaptureVideo(media::MultiImagePickerController& picker, const fs::path& movie) {
    app::PhotoAlbumManager::saveCapturedVideo(picker, movie);
    addVideoItem(movie);
}

void AssignmentDetailViewController::addVideoItem(const fs::path& source) {
    const std::string folder = questionFolderInAnswers();
    ChartMessage item = newItem(4);
    item.content = JsonData_.QuestionId + "/" + std::to_string(item.resourceIndex) + ".cmvid";
    const auto target = base::confinedJoinRelative(answerFolder(), item.content);
    if (folder.empty() || !target) return;
    (void)base::makeFolders(folder);
    encodeMovforMP4(source, *target, item);
}

void AssignmentDetailViewController::encodeMovforMP4(const fs::path& source, const fs::path& target,
                                                     const ChartMessage& message) {
    const auto asset = media::VideoAsset::open(source);
    if (!asset || !asset->hasVideo || asset->naturalSize.width <= 0 || asset->naturalSize.height <= 0) {
        if (auto a = alerts()) a->showAlert("Error", "AVAsset doesn't support mp4 quality", {"OK"}, {});
        return;
    }
    // The medium setting: at most 480 points on the longer side, drawn the way the
    // track shows its picture, so a movie held upright stays upright.
    const gfx::Size natural = asset->naturalSize;
    const double scale = std::min(1.0, 480.0 / std::max(natural.width, natural.height));
    const gfx::AffineTransform& turn = asset->preferredTransform;
    gfx::AffineTransform layer = gfx::AffineTransform::scale(scale, scale)
                                     .concat({turn.a, turn.b, turn.c, turn.d, scale * turn.tx, scale * turn.ty});
    const gfx::Rect shown = layer.apply(gfx::Rect{0, 0, natural.width, natural.height});
    layer = layer.concat(gfx::AffineTransform::translation(-shown.x(), -shown.y()));
    media::VideoComposition composition;
    composition.segments.push_back({source, layer});
    composition.renderSize = shown.size;
    auto session = std::make_shared<media::VideoExportSession>(composition, target);
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    session->exportAsynchronously([session, weak, message] {
        const auto status = session->status();
        const std::string why = session->error().message;
        base::DispatchQueue::main()->async([weak, message, status, why] {
            auto s = weak.lock();
            if (!s) return;
            if (status == media::VideoExportSession::Status::Completed)
                s->SaveMessageDB(message);
            else if (status == media::VideoExportSession::Status::Failed)
                if (auto a = alerts()) a->showAlert("Error", why, {"OK"}, {});
        });
    });
}

// --- bubbles ------------------------------------------------------------------------------------------

void AssignmentDetailViewController::stopPlaying() {
    if (player_ && player_->isPlaying()) player_->stop();
    if (auto cell = playingCell_.lock()) cell->stopAudioPlayAnimation();
    playingCell_.reset();
}

void AssignmentDetailViewController::LongPress(ChartTableViewCell& cell) {
    const ChartMessage& message = cell.GetMessage();
    if (message.messageType == 0) return showError("老师信息无权编辑");
    if (aMode_->status() >= 4) return showError("提交不可以编辑");
    deleteSheet_ = std::make_shared<ui::ActionSheet>("您要删除该条信息？",
                                                     std::static_pointer_cast<ui::ActionSheetDelegate>(self()),
                                                     "Cancel", "删除", std::vector<std::string>{});
    deleteSheet_->setTag(cell.ContentBtn()->tag());
    deleteSheet_->setAccessibilityLabel(std::to_string(message.resourceIndex));
    deleteSheet_->showInView(view().get());
}

void AssignmentDetailViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, long index) {
    if (index == 0) {
        const long row = sheet.tag();
        // The row must still hold the item the sheet was opened for.
        if (row >= 0 && size_t(row) < ShowMessageCellArr_.size() &&
            std::to_string(ShowMessageCellArr_[size_t(row)].resourceIndex) == sheet.accessibilityLabel())
            deleteItem(row);
    }
    AnsTableView_->reloadData();
}

void AssignmentDetailViewController::deleteItem(long row) {
    const ChartMessage message = ShowMessageCellArr_[size_t(row)];
    if (message.showTime || message.messageType == 0) return;
    ShowMessageCellArr_.erase(ShowMessageCellArr_.begin() + row);
    const std::string folder = answerFolder();
    switch (message.contentType) {
        case 3:
            if (auto f = base::confinedJoinRelative(
                    folder, message.questionId + "/" + std::to_string(message.resourceIndex) + ".cmaud"))
                (void)base::removeAll(*f);
            break;
        case 2:
            if (auto f = base::confinedJoinRelative(folder, message.content)) (void)base::removeAll(*f);
            break;
        case 4:
            if (auto f = base::confinedJoinRelative(folder, message.content)) {
                (void)base::removeAll(*f);
                (void)base::removeAll(HomeworkCommon::playableCopy(f->string()));
            }
            break;
        default:
            break;
    }
    if (smode_ && smode_->answerItemTableName)
        app::DataBase::sharedDataBase().deleteTable(*smode_->answerItemTableName, "answerNum",
                                                    std::to_string(message.resourceIndex));
}

void AssignmentDetailViewController::ItemContentCheck(ChartTableViewCell& cell, long tag) {
    stopPlaying();
    if (tag < 0 || size_t(tag) >= ShowMessageCellArr_.size()) return;
    const ChartMessage& message = ShowMessageCellArr_[size_t(tag)];
    const std::string folder = answerFolder();
    switch (message.contentType) {
        case 2:
            if (auto f = base::confinedJoinRelative(folder, message.content)) showDownLoadPic(f->string());
            break;
        case 4:
            if (auto f = base::confinedJoinRelative(folder, message.content))
                createMPPlayerController(HomeworkCommon::playableCopy(f->string()));
            break;
        case 3: {
            auto file = base::confinedJoinRelative(
                folder, message.questionId + "/" + std::to_string(message.resourceIndex) + ".cmaud");
            if (!file || !base::exists(*file)) file = base::confinedJoinRelative(folder, message.content);
            if (!file) return;
            playingCell_ = std::static_pointer_cast<ChartTableViewCell>(cell.shared_from_this());
            const std::string duration = ChartTableViewCell::durationText(file->string());
            if (intOf(duration) != 0) cell.startAudioPlayAnimation(message.messageType);
            cell.setATime(duration);
            auto& session = media::AudioSession::shared();
            (void)session.setCategory(media::AudioCategory::Playback);
            (void)session.setActive(true);
            auto made = media::AudioPlayer::createWithContentsOfFile(*file);
            if (!made) return;
            player_ = *made;
            player_->setVolume(1.0f);
            player_->prepareToPlay();
            player_->setDelegate(std::static_pointer_cast<media::AudioPlayerDelegate>(self()));
            player_->play();
            device::ProximitySensor::shared().setMonitoringEnabled(true);
            break;
        }
        default:
            break;
    }
}

void AssignmentDetailViewController::audioPlayerDidFinishPlaying(media::AudioPlayer&, bool) {
    if (auto cell = playingCell_.lock()) cell->stopAudioPlayAnimation();
}

// --- attachments ------------------------------------------------------------------------------------------

std::shared_ptr<ui::View> AssignmentDetailViewController::createResourceTitleView(const gfx::Rect& frame, int count) {
    auto strip = std::make_shared<ui::View>(frame);
    strip->setBackgroundColor(gfx::Color::white(0.93));
    strip->setBorderColor(gfx::Color::white(0.63));
    strip->setBorderWidth(0.4);
    const double w = frame.size.width, h = frame.size.height;
    app::Common::createLabelWithFrame({4, h / 3, w - 1.25 * (h - 8) - 14, 2 * h / 3}, gfx::Color::clear(),
                                      "附件: 共" + std::to_string(count) + "个", gfx::TextAlignment::Left,
                                      gfx::Color::black(), gfx::Font::systemFont(18), strip.get());
    return strip;
}

std::shared_ptr<ui::View> AssignmentDetailViewController::createResourceItem(const base::Json& resource,
                                                                             const gfx::Rect& frame) {
    const ResourceLabel kind = ResourceKind::labelOf(base::stringOrEmpty(resource, "fileSuffix"));
    auto item =
        app::Common::resourceItem(gfx::Image::named(kind.icon), base::stringOrEmpty(resource, "resourceName"), frame);
    item->setAccessibilityLabel(kind.label);
    return item;
}

std::shared_ptr<ui::View> AssignmentDetailViewController::GetResourceView() {
    const auto& resources = JsonData_.ResourceList;
    const int n = int(resources.size());
    auto box = std::make_shared<ui::View>(gfx::Rect{5, 0, view()->bounds().size.width - 20, 30.0 * n + 40});
    box->setCornerRadius(6);
    box->setBorderWidth(0.5);
    box->setBorderColor(gfx::Color::white(0.63));
    box->setBackgroundColor(gfx::Color::white());
    box->setClipsToBounds(true);
    const double bw = box->frame().size.width;
    box->addSubview(createResourceTitleView({0, 0, bw, 40}, n));
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    for (int i = 0; i < n; ++i) {
        auto row = createResourceItem(resources.at(size_t(i)), {0, 40 + 30.0 * i, bw, 30});
        row->setTag(i);
        row->setUserInteractionEnabled(true);
        std::weak_ptr<ui::View> weakRow = row;
        row->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak, weakRow](ui::GestureRecognizer&) {
            auto s = weak.lock();
            auto r = weakRow.lock();
            if (!s || !r) return;
            ui::animate(
                0.1, [r] { r->setAlpha(0.1); },
                [weakRow](bool) {
                    if (auto again = weakRow.lock()) again->setAlpha(1.0);
                });
            s->resourceItemTap(r->tag());
        }));
        box->addSubview(row);
    }
    return box;
}

void AssignmentDetailViewController::resourceItemTap(long index) {
    const auto& resources = JsonData_.ResourceList;
    if (index < 0 || size_t(index) >= resources.size()) return;
    const base::Json& resource = resources.at(size_t(index));
    const std::string suffix = base::stringOrEmpty(resource, "fileSuffix");
    const auto file = base::confinedJoinRelative(homeworkFolder(), base::stringOrEmpty(resource, "filePath"));
    switch (ResourceKind::openOf(suffix)) {
        case ResourceOpen::ImageViewer:
            showDownLoadPic(file ? file->string() : std::string());
            break;
        case ResourceOpen::MoviePlayer: {
            if (!file || !base::exists(*file) || !base::isSafeComponent("x." + suffix)) return;
            if (auto a = alerts()) a->showProgress("loading...");
            std::weak_ptr<AssignmentDetailViewController> weak = self();
            const std::string copy = file->string() + "." + suffix;
            base::DispatchQueue::global()->async([weak, source = file->string(), copy] {
                if (!base::exists(copy)) (void)base::copyFile(source, copy);  // an earlier copy stays
                base::DispatchQueue::main()->async([weak, copy] {
                    if (auto s = weak.lock()) s->createMPPlayerController(copy);
                    if (auto a = alerts()) a->dismissProgress();
                });
            });
            break;
        }
        case ResourceOpen::Unsupported:
            if (auto a = alerts()) a->showAlert("提示", "暂不支持此格式视频播放", {"确定"}, {});
            break;
        case ResourceOpen::Document: {
            auto viewer = std::make_shared<DocumentViewController>();
            viewer->path = file ? file->string() : std::string();
            viewer->fileSufferx = ResourceKind::lower(suffix);
            viewer->fileName = ResourceKind::titleOf(base::stringOrEmpty(resource, "resourceName"));
            if (auto nav = navigationController()) nav->pushViewController(viewer, true);
            break;
        }
    }
}

void AssignmentDetailViewController::showDownLoadPic(const std::string& path) {
    const gfx::Rect bounds = view()->bounds();
    if (!scanIV_) {
        scanIV_ = std::make_shared<app::ScanImageView>(
            gfx::Rect{0, bounds.size.height, bounds.size.width, bounds.size.height},
            std::static_pointer_cast<app::ScanImageDelegate>(self()));
    }
    scanIV_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    view()->addSubview(scanIV_);
    scanIV_->imageV()->setImage(path.empty() ? nullptr : gfx::Image::fromFile(path));
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    auto viewer = scanIV_;
    ui::animate(
        0.3, [viewer, bounds] { viewer->setFrame(bounds); },
        [weak](bool) {
            auto s = weak.lock();
            if (!s) return;
            if (auto nav = s->navigationController()) nav->setNavigationBarHidden(true, false);
        });
}

void AssignmentDetailViewController::RemoveView() {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
    if (scanIV_) scanIV_->removeFromSuperview();
}

void AssignmentDetailViewController::createMPPlayerController(const std::string& path) {
    auto screen = std::make_shared<media::MoviePlayerViewController>(path);
    screen->moviePlayer()->prepareToPlay();
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    std::weak_ptr<media::MoviePlayerViewController> weakScreen = screen;
    movieFinished_ = base::NotificationCenter::shared().observe(
        media::MoviePlayerController::kPlaybackDidFinishNotification, screen->moviePlayer().get(),
        [weak, weakScreen](const base::Notification&) {
            auto s = weak.lock();
            if (!s) return;
            // Not from inside the notification's own delivery: the token goes later.
            base::DispatchQueue::main()->async([weak] {
                if (auto again = weak.lock()) again->movieFinished_.reset();
            });
            if (auto shown = weakScreen.lock()) shown->dismissViewController(true);
        });
    presentViewController(screen, true);
}

// --- time and submission --------------------------------------------------------------------------------

void AssignmentDetailViewController::setAnswerBeginTime() {
    if (verifyType_ == 1) {
        showError("该任务已经失效");
        return;
    }
    // A submitted or marked homework keeps its code: only one still to be answered
    // begins here.
    if (aMode_->status() < 4 && intOf(aMode_->beginAnswerTime) == 0) {
        aMode_->beginAnswerTime = decimal(static_cast<long long>(base::clock().now()));
        aMode_->statusId = "2";
        auto& db = app::DataBase::sharedDataBase();
        db.deleteTable(kStatusTable, "assignmentId", aMode_->assignmentId);
        db.insertWithObject(*aMode_, kStatusTable);
    }
    verifyTimerInit();
    Asmdetail_->SetAsmDeTail(*aMode_);
}

void AssignmentDetailViewController::verifyTimerInit() {
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    verifyTimer_ = base::Timer::scheduled(0.5, true, [weak](base::Timer&) {
        if (auto s = weak.lock()) s->verifyTimeisDestination();
    });
}

void AssignmentDetailViewController::verifyTimeisDestination() {
    if (AccessTool::verifyAsmTime(*aMode_, app::DataBase::sharedDataBase()) != 4) return;
    verifyTimer_->invalidate();
    isAutoCommit_back_ = true;
    commitTask();
}

void AssignmentDetailViewController::alertShow() {
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    if (auto a = alerts())
        a->showAlert("提示", "作业提交后无法继续作答!是否确认提交?", {"否", "是"}, [weak](int index) {
            auto s = weak.lock();
            if (!s || index != 1) return;
            s->isAutoCommit_back_ = false;
            s->commitTask();
        });
}

void AssignmentDetailViewController::recodeAnswerTime() {
    const double now = base::clock().now();
    const long elapsed = std::max(0L, static_cast<long>(now - lastOpenfileDate_));
    aMode_->endAnswerTime = std::to_string(static_cast<long>(intOf(aMode_->endAnswerTime)) + elapsed);
    app::DataBase::sharedDataBase().updateWithObject(*aMode_, kStatusTable, std::string("assignmentId"),
                                                     aMode_->assignmentId);
    lastOpenfileDate_ = now;
}

void AssignmentDetailViewController::commitTask() {
    if (submitting_) return;
    submitting_ = true;
    recodeAnswerTime();
    auto task = std::make_shared<ComitTask>();
    task->delegate = std::static_pointer_cast<CommitTaskDelegate>(self());
    task->commit(ShowMessageCellArr_, jsonDic_, aMode_);
    view()->setUserInteractionEnabled(false);
}

void AssignmentDetailViewController::finishSubmission(bool leave) {
    CommonStatusBar::shareStatusBar()->hide();
    view()->setUserInteractionEnabled(true);
    if (verifyTimer_) verifyTimer_->invalidate();
    submitting_ = false;
    if (!leave) return;
    auto nav = navigationController();
    if (!nav) return;
    // Back to the list only from the top of the stack or from under the document
    // viewer: a login screen pushed over this one (signed in elsewhere) stays.
    const auto& stack = nav->viewControllers();
    const auto me = std::find(stack.begin(), stack.end(), shared_from_this());
    if (me == stack.end()) return;
    if (me + 1 == stack.end()) {
        nav->popViewController(true);
        return;
    }
    const bool onlyViewersAbove = std::all_of(me + 1, stack.end(), [](const auto& screen) {
        return std::dynamic_pointer_cast<DocumentViewController>(screen) != nullptr;
    });
    if (onlyViewersAbove && me != stack.begin()) nav->popToViewController((me - 1)->get(), true);
}

void AssignmentDetailViewController::commitSuccess(AsmMode&) { finishSubmission(true); }

void AssignmentDetailViewController::commitFailed(AsmMode&) { finishSubmission(isAutoCommit_back_); }

}  // namespace homework
