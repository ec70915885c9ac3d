// The GUI message table.
#include "msgtable.h"

namespace {
// Maps GUI message codes to their button set, icon and the English and Japanese texts, all in one
// constant array. A caller hands msgFindRow a code; it walks the array from the top and gives back
// a pointer to the matching row, from which the caller takes buttons, icon and the text of its
// language. Nothing is built or changed at run time, so no set-up call is needed and a returned
// row stays valid for the life of the program. The button numbers below equal MB_OK, MB_OKCANCEL,
// MB_YESNOCANCEL and MB_YESNO.
constexpr uint32_t OK = 0, OKC = 1, YNC = 3, YN = 4;
// These equal MB_ICONSTOP, MB_ICONQUESTION, MB_ICONEXCLAMATION and MB_ICONINFORMATION. Icons sit
// in the second hex digit and buttons in the lowest, so one of each can be joined with "|" into a
// MessageBox type: YN with QUES gives 0x24, which is MB_YESNO | MB_ICONQUESTION. The icons are
// values, not separate flags: STOP | QUES would be 0x30, which is EXCL, so a row must name exactly
// one of them.
constexpr uint32_t STOP = 0x10, QUES = 0x20, EXCL = 0x30, INFO = 0x40;
} // namespace

// Short form of a row that only informs: one OK button and the exclamation icon. The comma is part
// of the macro, so rows follow each other without separators. The letter that starts a text plays
// no part in the icon: 0xF601 begins with "W" and 0xF000 with "A", yet both get EXCL because they
// are written with R. The English text comes first; both texts have the same type, so the compiler
// would accept them swapped.
#define R(code, en, ja) {code, OK, EXCL, en, ja},
// Long form, for rows that ask something or need another icon. The button set comes before the
// icon, and as both are plain numbers the compiler does not notice a swap. 0xF003 uses it for OK
// with INFO, 0xF604 for OK with STOP, and 0xF300 for a question with Yes, No and Cancel. A long
// text may be split into several literals, which the compiler joins; commas inside the quotes do
// not separate macro arguments.
#define Q(code, b, i, en, ja) {code, b, i, en, ja},

// To add a row, put it above the zero row, since the search never gets past that one. Use a new
// code: of two equal codes only the first would be found. Both texts must share their first six
// characters (such as "W%04x:") and use the same placeholders, though in any order: 0xF108 has ^1
// first in English and ^0 first in Japanese. The table test checks this and expects 108 rows. The
// codes ascend for the reader only. The extern declaration in the header is what makes this const
// array visible to other sources.
const MsgGuiRow msgGuiTable[] = {
    R(0xF000, "A%04x: Not enough memory.", "A%04x: メモリが不足しています。")
    R(0xF001, "F%04x: ^0 not found.", "F%04x: ^0 が見つかりません。")
    Q(0xF002, YN, QUES, "W%04x: not found ^0.\nSearch from the beginning?",
      "W%04x: ^0 が見つかりません。\n先頭から検索しますか？")
    Q(0xF003, OK, INFO, "W%04x: Already exceed search region.", "W%04x: 検索範囲を超えました。")
    R(0xF004, "F%04x: Missing parameter.", "F%04x: パラメータが不足しています。")
    R(0xF005, "F%04x: Illegal function name.", "F%04x: 関数名が不正です。")
    R(0xF006, "F%04x: Illegal number.", "F%04x: 数値が不正です。")
    R(0xF007, "F%04x: Start address is bigger than end address.",
      "F%04x: 開始アドレスが終了アドレスより大きいです。")
    R(0xF008, "F%04x: Illegal symbol or expression.", "F%04x: シンボルまたは式が不正です。")
    R(0xF009, "F%04x: ^0 This file is illegal type.", "F%04x: ^0 このファイルの種類は不正です。")
    R(0xF00A, "F%04x: User Program is Running.", "F%04x: ユーザプログラムが実行中です。")
    R(0xF100, "F%04x: Disk cannot write or full.",
      "F%04x: ディスクに書き込めないか、空きがありません。")
    R(0xF101, "F%04x: File not found.", "F%04x: ファイルが見つかりません。")
    R(0xF102, "F%04x: File not Create.", "F%04x: ファイルを作成できません。")
    R(0xF103, "F%04x: Old project file version.", "F%04x: プロジェクトファイルのバージョンが古いです。")
    R(0xF104, "F%04x: Illegal project file format.", "F%04x: プロジェクトファイルの形式が不正です。")
    R(0xF105, "F%04x: This file is a project file for ^0.\nPlease select a correct file.",
      "F%04x: このファイルは ^0 用のプロジェクトファイルです。\n正しいファイルを選択してください。")
    Q(0xF106, YN, QUES,
      "W%04x: CPU in the Project File was Changed. You must exit the debugger for the new CPU.\nDo "
      "you exit the Debugger?",
      "W%04x: プロジェクトファイルのCPUが変更されました。新しいCPUにはデバッガの終了が必要です。\n"
      "デバッガを終了しますか？")
    Q(0xF107, YN, QUES,
      "W%04x: CPU in the Project File was Changed.\nDo you start the Debugger with this CPU?",
      "W%04x: プロジェクトファイルのCPUが変更されました。\nこのCPUでデバッガを起動しますか？")
    Q(0xF108, YN, QUES,
      "W%04x: Selected project file different(^1) from chip(^0) was opened.\nDoes it open, "
      "although the chip cannot be changed?",
      "W%04x: チップ(^0)と異なる(^1)プロジェクトファイルが選択されました。\n"
      "チップは変更できませんが、開きますか？")
    Q(0xF109, OK, QUES,
      "W%04x: Project Manager cannot be used with the debugger of this version.\nPlease use "
      "Kilnworks.",
      "W%04x: このバージョンのデバッガではプロジェクトマネージャを使用できません。\n"
      "Kilnworks を使用してください。")
    Q(0xF200, OK, INFO, "W%04x: No differences encountered.", "W%04x: 相違はありませんでした。")
    R(0xF201, "F%04x: Memory mapping error.", "F%04x: メモリマッピングエラーです。")
    R(0xF202, "F%04x: Verify error.", "F%04x: ベリファイエラーです。")
    Q(0xF203, OKC, EXCL,
      "W%04x: When a program is running,\nwhile rewriting, program execution stops for a "
      "moment.\nDo you wish to rewrite a memory?",
      "W%04x: プログラム実行中は、\n書き換えの間プログラムの実行が一時停止します。\n"
      "メモリを書き換えますか？")
    Q(0xF300, YNC, QUES, "W%04x: Would you like to save the changes made in ^0?",
      "W%04x: ^0 の変更を保存しますか？")
    R(0xF301, "F%04x: The symbol being used on the event condition can't be evaluated.",
      "F%04x: イベント条件で使用しているシンボルを評価できません。")
    Q(0xF302, OKC, QUES, "W%04x: Delete: ^0?", "W%04x: 削除: ^0 ?")
    Q(0xF303, OKC, QUES, "W%04x: ^0 is edited.\nDelete: ^1?", "W%04x: ^0 は編集中です。\n削除: ^1 ?")
    Q(0xF304, YNC, QUES, "W%04x: ^0 is edited.\nSave: ^1?", "W%04x: ^0 は編集中です。\n保存: ^1 ?")
    Q(0xF305, OKC, QUES, "W%04x: ^0 is already exist. Do you replace it?",
      "W%04x: ^0 は既に存在します。置き換えますか？")
    R(0xF306, "F%04x: This name is too long.", "F%04x: 名前が長すぎます。")
    R(0xF307, "F%04x: There is the same name in other kinds.", "F%04x: 他の種類に同じ名前があります。")
    R(0xF308, "F%04x: An address can't be omitted.", "F%04x: アドレスは省略できません。")
    R(0xF309, "F%04x: Illegal address mask.", "F%04x: アドレスマスクが不正です。")
    R(0xF30A, "F%04x: Illegal data mask.", "F%04x: データマスクが不正です。")
    R(0xF30B, "F%04x: Illegal ext probe mask.", "F%04x: 外部プローブマスクが不正です。")
    R(0xF30C, "F%04x: Illegal ext probe data.", "F%04x: 外部プローブデータが不正です。")
    R(0xF30D, "F%04x: Illegal pass count.", "F%04x: パスカウントが不正です。")
    R(0xF30E, "F%04x: Illegal register name.", "F%04x: レジスタ名が不正です。")
    R(0xF30F, "F%04x: Illegal register bank.", "F%04x: レジスタバンクが不正です。")
    R(0xF310, "F%04x: Illegal delay count.", "F%04x: ディレイカウントが不正です。")
    Q(0xF311, OKC, QUES, "W%04x: Only one ^0 event can be enabled.\nDo you make this ^1 to enable?",
      "W%04x: 有効にできる ^0 イベントは1つだけです。\nこの ^1 を有効にしますか？")
    R(0xF312, "F%04x: ^0 is already there.", "F%04x: ^0 は既にあります。")
    R(0xF313, "F%04x: Event number already exist.", "F%04x: イベント番号は既に存在します。")
    R(0xF314, "F%04x: Event name is not set.", "F%04x: イベント名が設定されていません。")
    R(0xF315, "F%04x: ^0 is already there.", "F%04x: ^0 は既にあります。")
    R(0xF316, "F%04x: Max number of enabled ^0 event is over.\nPlease disable other enabled ^1 event.",
      "F%04x: 有効な ^0 イベントの最大数を超えました。\n他の有効な ^1 イベントを無効にしてください。")
    R(0xF317, "F%04x: Max number of set event is over.", "F%04x: 設定イベントの最大数を超えました。")
    R(0xF318, "F%04x: Blanks and commas cannot be used in an event name.",
      "F%04x: イベント名に空白とカンマは使用できません。")
    R(0xF31E, "F%04x: Illegal start address.", "F%04x: 開始アドレスが不正です。")
    R(0xF31F, "F%04x: Illegal end address.", "F%04x: 終了アドレスが不正です。")
    R(0xF322, "F%04x: Illegal count rate.", "F%04x: カウントレートが不正です。")
    R(0xF323, "F%04x: Illegal time out break count.", "F%04x: タイムアウトブレークカウントが不正です。")
    R(0xF324, "F%04x: Section and Qualify can not be specified at the same time.",
      "F%04x: セクションとクオリファイは同時に指定できません。")
    Q(0xF325, OKC, QUES,
      "W%04x: User program is running. \nDo you want to stop user program for a moment and set "
      "it?",
      "W%04x: ユーザプログラムが実行中です。\nユーザプログラムを一時停止して設定しますか？")
    Q(0xF326, OKC, QUES,
      "W%04x: User program is running. \nDo you want to stop user program for a moment and "
      "delete it?",
      "W%04x: ユーザプログラムが実行中です。\nユーザプログラムを一時停止して削除しますか？")
    R(0xF350, "F%04x: There is a phase which event are not in the middle.",
      "F%04x: 途中にイベントのないフェーズがあります。")
    R(0xF351, "F%04x: The same event is contained in Link and Disable.",
      "F%04x: リンクとディスエーブルに同じイベントが含まれています。")
    R(0xF352, "F%04x: An event isn't specified.", "F%04x: イベントが指定されていません。")
    R(0xF357, "F%04x: AND event is in Phase.", "F%04x: フェーズに AND イベントがあります。")
    R(0xF400, "F%04x: Coverage mapping error.", "F%04x: カバレッジマッピングエラーです。")
    Q(0xF401, YN, QUES, "W%04x: Clear coverage?", "W%04x: カバレッジをクリアしますか？")
    R(0xF500, "F%04x: Illegal symbol.", "F%04x: シンボルが不正です。")
    R(0xF501, "F%04x: Illegal value.", "F%04x: 値が不正です。")
    R(0xF502, "F%04x: Illegal parameter.", "F%04x: パラメータが不正です。")
    R(0xF503, "F%04x:  Max number of symbol is over.", "F%04x:  シンボルの最大数を超えました。")
    R(0xF504, "F%04x: This variable cannot be set as a break.",
      "F%04x: この変数はブレークに設定できません。")
    Q(0xF600, YNC, QUES, "W%04x: Save project file?", "W%04x: プロジェクトファイルを保存しますか？")
    R(0xF601, "W%04x: When connecting the target system, please turn on the target system.",
      "W%04x: ターゲットシステムを接続する場合は、ターゲットシステムの電源を入れてください。")
    R(0xF602, "W%04x: Please change a MODE mask condition or connect the target system.",
      "W%04x: MODE マスク条件を変更するか、ターゲットシステムを接続してください。")
    R(0xF603, "F%04x: Incorrect ID Code.", "F%04x: IDコードが正しくありません。")
    Q(0xF604, OK, STOP, "A%04x: Incorrect ID Code.\nAbort the debugger.",
      "A%04x: IDコードが正しくありません。\nデバッガを終了します。")
    R(0xF605, "F%04x: Please check connection with the target board.",
      "F%04x: ターゲットボードとの接続を確認してください。")
    R(0xF606, "F%04x: Please check connection with the target board, and power on it.",
      "F%04x: ターゲットボードとの接続を確認し、電源を入れてください。")
    R(0xF607, "W%04x: Please check connection of the exchange adapter.",
      "W%04x: エクスチェンジアダプタの接続を確認してください。")
    R(0xF608, "F%04x: Please disconnect the target board.",
      "F%04x: ターゲットボードを外してください。")
    R(0xF609, "F%04x: Please power off the target board, and disconnect it.",
      "F%04x: ターゲットボードの電源を切り、外してください。")
    Q(0xF60A, OK, STOP, "A%04x: Incorrect ID Code. Flash memory was erased.\nAbort the debugger.",
      "A%04x: IDコードが正しくありません。フラッシュメモリは消去されました。\nデバッガを終了します。")
    Q(0xF60B, OK, STOP, "A%04x: Disabled ID Code. Flash memory was erased.\nAbort the debugger.",
      "A%04x: IDコードは無効です。フラッシュメモリは消去されました。\nデバッガを終了します。")
    Q(0xF60C, OK, STOP, "A%04x: During break, Target was not turned on.",
      "A%04x: ブレーク中にターゲットの電源が入っていませんでした。")
    R(0xF60D, "F%04x: Because the Source Path had exceeded 4095 characters, it rounded it down.",
      "F%04x: ソースパスが4095文字を超えたため、切り捨てました。")
    R(0xF60E,
      "F%04x: It failed in the connection  ^0 because of the communication method when "
      "connecting it last time. Please set it again.",
      "F%04x: 前回接続時の通信方式のため、^0 での接続に失敗しました。再度設定してください。")
    R(0xF60F,
      "W%04x: It failed in the connection  ^0 because of the communication method when "
      "connecting it last time.",
      "W%04x: 前回接続時の通信方式のため、^0 での接続に失敗しました。")
    Q(0xF700, YN, QUES, "W%04x: Do you want to download Load Module File?",
      "W%04x: ロードモジュールファイルをダウンロードしますか？")
    Q(0xF701, YN, QUES, "W%04x: Do you load symbol information only?",
      "W%04x: シンボル情報だけをロードしますか？")
    R(0xF800, "F%04x: Configuration of Memory Bank is not set.",
      "F%04x: メモリバンクの構成が設定されていません。")
    R(0xF801, "F%04x: BANK address must be in target memory.",
      "F%04x: バンクアドレスはターゲットメモリ内でなければなりません。")
    R(0xF802, "F%04x: All events are deleted.\nbecause the use of external probe was changed.",
      "F%04x: 外部プローブの使用が変更されたため、\nすべてのイベントを削除しました。")
    R(0xF803, "F%04x: This event address is invalid on current configuration.",
      "F%04x: このイベントアドレスは現在の構成では無効です。")
    R(0xF804, "F%04x: Invalid PC value.", "F%04x: PC値が無効です。")
    R(0xF805, "F%04x: Cannot set temporary break on this address.",
      "F%04x: このアドレスにはテンポラリブレークを設定できません。")
    R(0xF806, "F%04x: External data is being used by Debugger.",
      "F%04x: 外部データはデバッガが使用中です。")
    R(0xF900, "F%04x: Illegal I/O port name.", "F%04x: I/Oポート名が不正です。")
    R(0xF901, "F%04x: Memory mapping error.", "F%04x: メモリマッピングエラーです。")
    R(0xF902, "F%04x: Illegal access size.", "F%04x: アクセスサイズが不正です。")
    R(0xF903, "F%04x: Illegal access type.", "F%04x: アクセスタイプが不正です。")
    R(0xF904, "F%04x: There is the same name.", "F%04x: 同じ名前があります。")
    Q(0xF905, OKC, QUES, "W%04x: ^0 is already exist. Do you replace it?",
      "W%04x: ^0 は既に存在します。置き換えますか？")
    Q(0xF906, YNC, INFO, "W%04x: Would you like to register the change made in ^0?",
      "W%04x: ^0 の変更を登録しますか？")
    R(0xFA00, "F%04x: The \"^0\" function of current program on PC position not found.",
      "F%04x: PC位置に現在のプログラムの \"^0\" 関数が見つかりません。")
    R(0xFA01, "F%04x: The line information on PC position not found.",
      "F%04x: PC位置の行情報が見つかりません。")
    Q(0xFB00, YN, QUES, "W%04x: User program is running. Do you want to stop user program?",
      "W%04x: ユーザプログラムが実行中です。ユーザプログラムを停止しますか？")
    R(0xFC00,
      "F%04x: Help window cannot be started.\nPlease install HTML Help environment with reference "
      "to a users manual.",
      "F%04x: ヘルプウィンドウを起動できません。\nユーザーズマニュアルを参照して HTML Help "
      "環境をインストールしてください。")
    R(0xFD00, "F%04x: Failed to specify \" .", "F%04x: \" の指定に失敗しました。")
    R(0xFE00, "F%04x: The maximum size of RRM was exceeded.", "F%04x: RRMの最大サイズを超えました。")
    R(0xFE01, "F%04x: There is a duplicate RRM address.", "F%04x: RRMアドレスが重複しています。")
    Q(0xFE0B, YN, QUES,
      "W%04x: It shift to the flash mode.\n           Is it completely cleared but is the "
      "present event.\n           Doesn't it care?",
      "W%04x: フラッシュモードに移行します。\n           現在のイベントはすべてクリアされます。\n"
      "           よろしいですか？")
    {0, 0, 0, nullptr, nullptr},
};

#undef R
#undef Q

// Compares row by row, so the cost grows with the position: 0xF002 is found at the third
// comparison. The pointer leads into the constant table, so the caller neither frees nor changes
// it. It has to be tested before use, because a code without a row gives null; 0xF0FF is such a
// code, and the tests expect the reporter to show "Af0ff: Error Occured." for it, in the wording
// of MSG_FALLBACK_EN.
const MsgGuiRow* msgFindRow(uint32_t code) {
    // The zero code is the only thing that ends this loop, as no row count is kept; without the
    // last row it would read beyond the array. The end test comes before the comparison, so asking
    // for code 0 never returns the closing row with its null texts.
    for (const MsgGuiRow* r = msgGuiTable; r->code; ++r)
        if (r->code == code) return r;
    // Reached for code 0, for gaps in the GUI's own range such as 0xF319, and for codes below
    // 0xF000 such as 0x0FEE, which have no rows here.
    return nullptr;
}
