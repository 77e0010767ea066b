// The answer screen's opening (the package and its question page, the header, the
// input bar and the submit button), its list of answer bubbles and their rows, the
// keyboard and the answer record. Answering, the bubbles' actions, the question's
// attachments and submission are in the AssignmentDetailViewController*.cpp files
// beside it.
#include "homework/AssignmentDetailViewController.h"

#include <cstdio>

#include "frame/DataBase.h"
#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "frame/StringHelper.h"
#include "frame/views/Common.h"
#include "homework/HomeworkCommon.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace homework {
namespace {

double screenWidth() { return ui::Screen::main().bounds().size.width; }

}  // namespace

// Without a current alerts object the text is dropped, so callers may report errors at any moment.
void AssignmentDetailViewController::showError(const std::string& text) {
    if (auto a = frame::FrameAlerts::current()) a->showProgressError(text);
}

AssignmentDetailViewController::AssignmentDetailViewController() {
    // The view starts under the navigation bar, so the list and the input bar are
    // laid out from the view's own origin.
    setEdgesForExtendedLayout(ui::RectEdgeNone);
}

AssignmentDetailViewController::~AssignmentDetailViewController() {
    // The keyboard observers were registered under this pointer in viewDidLoad, and the centre
    // outlives the screen, so they are taken out here.
    base::NotificationCenter::shared().removeObserver(this);
    if (verifyTimer_) verifyTimer_->invalidate();
    // A recording still running would keep its encoder waiting for an end.
    if (recording_ && recoder_) recoder_->touchOut();
}

// Works only while a shared_ptr owns the screen, so it cannot be used in the constructor. That is
// one reason why delegates and observers are connected in viewDidLoad.
std::shared_ptr<AssignmentDetailViewController> AssignmentDetailViewController::self() {
    return std::static_pointer_cast<AssignmentDetailViewController>(shared_from_this());
}

std::string AssignmentDetailViewController::homeworkFolder() const {
    return frame::StringHelper::getTaskAskPath(session_->parent(), aMode_->assignmentId.value_or(""));
}

std::string AssignmentDetailViewController::answerFolder() const {
    return frame::StringHelper::getTaskZipToFilePath(session_->parent(), aMode_->assignmentId.value_or(""));
}

std::string AssignmentDetailViewController::questionFolderInAnswers() const {
    // QuestionId comes from the package's JSON, so it is joined through confinedJoin instead of
    // plain concatenation. When the join is refused the result is an empty string, which a caller
    // must take as no folder.
    const auto folder = base::confinedJoin(answerFolder(), JsonData_.QuestionId);
    return folder ? folder->string() : std::string();
}

// --- opening -------------------------------------------------------------------------------

void AssignmentDetailViewController::InitWith(std::shared_ptr<AsmMode> record, int type) {
    // The record is set before anything else, because readPackage and the table name below both
    // depend on its assignmentId.
    aMode_ = std::move(record);
    verifyType_ = type;
    readPackage();
    const std::string id = aMode_->assignmentId.value_or("");
    for (const auto& row : frame::DataBase::sharedDataBase().selectAllItemInTable(AnswerMode::recordTableName(id),
                                                                                  StuAnsMode::classInfo())) {
        // Rows of another homework, or without an id, are passed over. If none matches, smode_
        // stays as it was, and an empty one later means no stored answers to list and no record to
        // save.
        const auto it = row.find("assignmentId");
        if (it == row.end() || it->second != id) continue;
        base::Json dictionary = base::Json::object();
        // getmodefromdic reads a JSON object, so the row's columns are copied into one first.
        for (const auto& [key, value] : row) dictionary[key] = value;
        smode_ = StuAnsMode::getmodefromdic(dictionary);  // the last such row wins
    }
}

void AssignmentDetailViewController::readPackage() {
    const auto text =
        base::readFile(frame::StringHelper::gettaskIniPath(session_->parent(), aMode_->assignmentId.value_or("")));
    // A missing file and unreadable JSON both end as null here, and so does JSON that is not an
    // object in the test below. JsonData_ is then left untouched, and an empty QuestionId in turn
    // makes questionPagePath return an empty path.
    jsonDic_ = text ? base::parseJson(*text).value_or(nullptr) : base::Json(nullptr);
    if (!jsonDic_.is_object()) {
        jsonDic_ = nullptr;
        return;
    }
    JsonData_.QuestionList = base::arrayMember(jsonDic_, "questionList");
    JsonData_.ResourceList = base::arrayMember(jsonDic_, "resourceList");
    JsonData_.AssignmentId = base::stringOrEmpty(jsonDic_, "assignmentId");
    // Only the first question is used. The emptiness test has to come first, since element 0 does
    // not exist in an empty list.
    if (!JsonData_.QuestionList.empty())
        JsonData_.QuestionId = base::stringOrEmpty(JsonData_.QuestionList.at(0), "questionId");
}

// The page lies in a folder named after the question and carries the same name: QuestionId "12"
// gives 12/12.html under the homework's folder. Each of the two joins can fail, and any failure
// gives an empty path.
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
    // The observers hold the screen weakly. A strong pointer in the centre would keep the screen
    // alive, and the destructor that removes the observers would then not run.
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    center.addObserver(this, ui::kKeyboardWillShowNotification, nullptr, [weak](const base::Notification& n) {
        if (auto s = weak.lock()) s->keyboardWillShow(n);
    });
    center.addObserver(this, ui::kKeyboardWillHideNotification, nullptr, [weak](const base::Notification& n) {
        if (auto s = weak.lock()) s->keyboardWillHide(n);
    });
    auto back = frame::Common::GetButtonWithPic("NavBtn_back.png");
    back->setTag(kBackTag);
    back->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { BackToPre(); });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
    view()->setBackgroundColor(gfx::Color::white());

    const double W = screenWidth();
    // The detail view is filled below but not yet shown: webViewDidFinishLoad puts it into
    // AsmContent_ once the height of the question's text is known. Until then the list's header is
    // a blank box 70 high.
    Asmdetail_ = std::make_shared<AsmDetailView>(gfx::Rect{0, 0, W, 70}, std::weak_ptr<AsmDetailDelegate>());
    AsmContent_ = std::make_shared<ui::View>(gfx::Rect{0, 0, W, 70});
    AsmContent_->setBackgroundColor(gfx::Color::white());
    view()->addSubview(AsmContent_);
    // This web view is not added to the screen's view here. It loads the question page so that
    // webViewDidFinishLoad can take the text from it and show that in a plain text view.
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
    frame::DataBase::sharedDataBase().createTableWithObject(AnswerMode(), frame::StringHelper::getAnswerTableName(id));
    Asmdetail_->SetAsmDeTail(*aMode_);

    // The delegate is set before the request, so the end of the load cannot be missed. Without a
    // url nothing is loaded, and the header stays unfilled.
    ContentWebView_->setDelegate(std::static_pointer_cast<web::WebViewDelegate>(self()));
    if (auto url = net::Url::fromFilePath(questionPagePath())) ContentWebView_->loadRequest({*url});

    lastOpenfileDate_ = base::clock().now();
    setAnswerBeginTime();
}

void AssignmentDetailViewController::viewWillAppear(bool) {
    // Comes first because it works out IscanEdit_, which decides below whether there is a submit
    // button and, in initTableview, how high the list is.
    keyBordViewWithMode();
    // This method runs on each appearance, so the button is made only when the bar has none yet.
    if (IscanEdit_ && !navigationItem().rightBarButtonItem()) {
        auto button = std::make_shared<ui::Button>();
        button->setFrame({0, 6, 67, 23});
        button->setTag(kSubmitTag);
        frame::Common::createLabelWithFrame({0, 0, 65, 22}, gfx::Color::clear(), "提交", gfx::TextAlignment::Right,
                                            gfx::Color::white(), gfx::Font::systemFont(18), button.get());
        button->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { alertShow(); });
        navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(button));
    }
    initTableview();
}

// Said once the screen is in front: the screen it covered dismisses the overlay as it
// disappears, which comes after this screen's will-appear.
void AssignmentDetailViewController::viewDidAppear(bool) {
    if (verifyType_ == 1) showError("该任务已经失效");
}

void AssignmentDetailViewController::keyBordViewWithMode() {
    // Types 1 and 2 open the homework for reading only; with any other type the input bar and the
    // submit button are available.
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
    // The header is set only when it differs from the current one. webViewDidFinishLoad relies on
    // this comparison when it wants the same view installed again.
    if (AnsTableView_->tableHeaderView() != AsmContent_) AnsTableView_->setTableHeaderView(AsmContent_);
    const gfx::Rect bounds = view()->bounds();
    // The list gives up the 44 points of the input bar when answering is allowed. In a view 600
    // high it then ends at 556, exactly where the bar begins; read-only, it takes the full height.
    AnsTableView_->setFrame({0, 0, screenWidth(), bounds.size.height - (IscanEdit_ ? 44 : 0)});
    AnsTableView_->reloadData();
}

void AssignmentDetailViewController::webViewDidFinishLoad(web::WebView& webView) {
    // Scripts of the page itself were switched off in viewDidLoad; this one is run by the screen
    // to read the visible text without markup.
    ContentText_ = webView.stringByEvaluatingJavaScriptFromString("document.body.innerText");
    const double W = screenWidth();
    // Measured with the same 14-point font that the text view gets below. The two must change
    // together, or the text would be cut off or followed by a gap. The 10 added to the height is
    // spare room.
    const float h =
        frame::Common::GetHeigtWith(ContentText_, float(view()->bounds().size.width), gfx::Font::systemFont(14));
    // A page may finish loading more than once, so the earlier text and attachment views are
    // removed before new ones are added; otherwise they would pile up in the header.
    if (ContentView_) ContentView_->removeFromSuperview();
    ContentView_ = std::make_shared<ui::TextView>(gfx::Rect{0, 0, W, h + 10.0});
    ContentView_->setText(ContentText_);
    ContentView_->setFont(gfx::Font::systemFont(14));
    ContentView_->setEditable(false);
    ContentView_->setUserInteractionEnabled(false);

    if (AttachmentView_) AttachmentView_->removeFromSuperview();
    AttachmentView_ = GetResourceView();

    // The three parts are stacked. With a detail view of 70, a text of 200 and attachments of 50,
    // the attachments start at 270 and the header is 70 + 200 + 50 + 10 = 330 high.
    const double header = Asmdetail_->frame().size.height, text = ContentView_->frame().size.height;
    ContentView_->setFrame({0, header, W, text});
    gfx::Rect box = AttachmentView_->frame();
    box.origin = {5, header + text};
    AttachmentView_->setFrame(box);
    AsmContent_->setFrame({0, 0, W, header + text + box.size.height + 10});
    AsmContent_->addSubview(Asmdetail_);
    AsmContent_->addSubview(ContentView_);
    AsmContent_->addSubview(AttachmentView_);
    // Taking the header off makes the comparison in initTableview fail, so the same AsmContent_ is
    // installed again and the list takes in its new height.
    AnsTableView_->setTableHeaderView(nullptr);  // the header's height changed
    initTableview();
}

// --- the list -----------------------------------------------------------------------------------

void AssignmentDetailViewController::initwithTableData() {
    // Rebuilds the whole list from the store: the submission time, the pupil's own answers by
    // time, the send-back time, then the flowers and the teacher's remarks where the status allows
    // them. Along the way it works out currentAnswerItem_, the number for the next answer.
    ShowMessageCellArr_.clear();
    auto& db = frame::DataBase::sharedDataBase();
    LoaddataArr_.clear();
    if (smode_ && smode_->answerItemTableName)
        LoaddataArr_ = db.selectAllItemInTable(*smode_->answerItemTableName, AnswerMode::classInfo());
    // A first guess, raised in the loop below past the highest number in use. Rows numbered 1, 2
    // and 5 start it at 4 and end it at 6, so a gap in the numbers does not lead to one being used
    // twice.
    currentAnswerItem_ = int(LoaddataArr_.size()) + 1;

    const frame::Helper& helper = session_->parent();
    const auto teacher = HomeworkCommon::GetTeacherInfFrom(*aMode_);
    const std::string teacherName = teacher ? teacher->teacherName.value_or("") : "";
    const std::string teacherIcon = teacher ? teacher->portraitUrl.value_or("") : "";
    auto field = [](const frame::Row& row, const char* key) {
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
        // A row marked "1" here is the teacher's: its messageType changes from 1 to 0, which also
        // sends it to the teachers' group below, and it gets the teacher's name and picture.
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

    // Times are compared as text, which follows time order as long as they have the same number of
    // digits. The sort is stable, so answers with equal times keep the order in which the store
    // returned them.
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
    // Assignments of type 4 get neither of the two time rows, whatever their status. For the
    // others the submission time shows from code 4 and the send-back time from 7.
    if (status >= 4 && type != 4) timeRow(aMode_->beginSubmitTime);
    byTime(own);
    ShowMessageCellArr_.insert(ShowMessageCellArr_.end(), own.begin(), own.end());
    if (status >= 7 && type != 4) timeRow(aMode_->endSendbackTime);
    // The flowers are not stored as an answer, so a teacher's message is made up for them here: a
    // score of 3 gives "恭喜你获得3朵小红花". Its resourceIndex is its position in the list, as it has no
    // answerNum of its own.
    if (aMode_->statusId == "10" && aMode_->score() >= 1) {
        ChartMessage flower;
        // Large enough for any score: the fixed words take 27 bytes in UTF-8, and a positive int
        // adds at most 10 digits and the closing zero.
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
    // The list view exists only after viewDidLoad, while this method fills the messages without
    // needing it.
    if (AnsTableView_) AnsTableView_->reloadData();
}

long AssignmentDetailViewController::numberOfRowsInSection(ui::TableView&, long) {
    return long(ShowMessageCellArr_.size());
}

std::shared_ptr<ui::TableViewCell> AssignmentDetailViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                         const ui::IndexPath& path) {
    // The identifier contains the row number, so a cell is reused for the row it was made for and
    // not for another one.
    const std::string identifier = "cell" + std::to_string(path.row);
    auto cell = std::dynamic_pointer_cast<ChartTableViewCell>(table.dequeueReusableCell(identifier));
    const bool pad = ui::Screen::main().isPad();
    if (!cell) {
        auto delegate = std::static_pointer_cast<ChartTabelCellDelegate>(self());
        cell = pad ? ChartTableViewCell::initForPadWithStyle(*session_, ui::TableViewCellStyle::Value1, identifier,
                                                             delegate)
                   : ChartTableViewCell::initWithStyle(*session_, ui::TableViewCellStyle::Value1, identifier, delegate);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    // A row number beyond the messages gives an unfilled cell instead of reading past the end;
    // heightForRowAtIndexPath answers 0 for the same rows.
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
    return double(ChartTableViewCell::GetHeight(session_->parent(), ShowMessageCellArr_[size_t(path.row)]));
}

void AssignmentDetailViewController::ChartTableViewToLastItem() {
    const long rows = long(ShowMessageCellArr_.size());
    // With fewer than two rows there is no scrolling, which also keeps rows - 1 from becoming -1
    // on an empty list.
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
    // The resting top is remembered before the view moves, because both keyboard handlers compute
    // from it. Adding to the current position instead would push the view further up with each
    // notification.
    viewTop_ = navigationController() ? navigationController()->contentFrameFor(*this).origin.y : 0;
    // A provisional lift of 252. keyboardWillShow replaces it with the keyboard's real height when
    // the notification carries one.
    frame.origin.y = viewTop_ - 252;
    view()->setFrame(frame);
    // One recogniser serves the life of the screen; adding one at each start of editing would
    // stack them. It holds the bar weakly, so the gesture does not keep it alive.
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
    // The height is cut to whole points: with a top of 64 and a keyboard of 216.5 the view moves
    // to 64 - 216 = -152.
    frame.origin.y = viewTop_ - double(long(end->size.height));
    view()->setFrame(frame);
}

void AssignmentDetailViewController::keyboardWillHide(const base::Notification&) {
    gfx::Rect frame = view()->frame();
    frame.origin.y = viewTop_;
    view()->setFrame(frame);
}

void AssignmentDetailViewController::viewDidDisappear(bool) {
    // Playback stops when the screen goes out of sight, and the answer record is then saved. The
    // screen may disappear and return several times; for a record with an assignmentId the later
    // saves update its row instead of adding more.
    stopPlaying();
    storeAnswerRecord();
}

void AssignmentDetailViewController::storeAnswerRecord() {
    // Nothing is saved without a record, nor after the sign-in this screen was opened under has
    // ended, since the shared database may by then serve another account.
    if (!smode_ || !signIn_.isCurrent()) return;
    auto& db = frame::DataBase::sharedDataBase();
    const std::string table = AnswerMode::recordTableName(aMode_->assignmentId.value_or(""));
    const auto rows = db.selectAllItemInTable(table, StuAnsMode::classInfo());
    // No rows may mean that the table does not exist yet, so it is created before the insert.
    if (rows.empty()) {
        db.createTableWithObject(StuAnsMode(), table);
        db.insertWithObject(*smode_, table);
        return;
    }
    for (const auto& row : rows) {
        const auto it = row.find("assignmentId");
        // Both ids must be present: a record without one matches no row and goes to the insert at
        // the end.
        if (it != row.end() && smode_->assignmentId && it->second == *smode_->assignmentId) {
            // The update is addressed by assignmentId and not by position, so the first match is
            // enough and the loop can stop.
            db.updateWithObject(*smode_, table, std::string("assignmentId"), smode_->assignmentId);
            return;
        }
    }
    db.insertWithObject(*smode_, table);  // once, whatever the other rows
}

}  // namespace homework
