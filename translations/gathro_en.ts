<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Gathro</name>
    <message>
        <source>start</source>
        <translation>start</translation>
    </message>
    <message>
        <source>新規ｽﾀｰﾄする、ﾘｽﾄﾌｧｲﾙをｸﾘｱします</source>
        <translation>Start a new job; clears the list files (Ctrl+Return)</translation>
    </message>
    <message>
        <source>options</source>
        <translation>options</translation>
    </message>
    <message>
        <source>ｵﾌﾟｼｮﾝの設定</source>
        <translation>Show or hide the options (Ctrl+1)</translation>
    </message>
    <message>
        <source>inet</source>
        <translation>inet</translation>
    </message>
    <message>
        <source>inet ﾓﾆﾀｰ画面の表示 ｲﾝﾀｰﾈｯﾄｱｸｾｽ</source>
        <translation>Show or hide the fetch window (inet): fetch a page by hand (Ctrl+2)</translation>
    </message>
    <message>
        <source>rip</source>
        <translation>rip</translation>
    </message>
    <message>
        <source>rip ﾓﾆﾀｰ画面の表示 htmlの解析抽出</source>
        <translation>Show or hide the rule window (rip): try the extraction rules on HTML (Ctrl+3)</translation>
    </message>
    <message>
        <source>ファイルからロード</source>
        <translation>Loaded from the file</translation>
    </message>
    <message>
        <source>検索キー（orモード）</source>
        <translation>The link table (lst/URL.lst)</translation>
    </message>
    <message>
        <source>gathroの説明（README）を開く</source>
        <translation>Open gathro&apos;s manual (README)</translation>
    </message>
    <message>
        <source>ﾀｰｹﾞｯﾄの抽出数</source>
        <translation>Targets found</translation>
    </message>
    <message>
        <source>処理数/URL数</source>
        <translation>Record / records</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Gathro</source>
        <translation>Gathro</translation>
    </message>
    <message>
        <source>Gathro ver.000712 &lt;&lt; </source>
        <translation>Gathro ver.000712 &lt;&lt; </translation>
    </message>
    <message>
        <source>巡回中です。新規ｽﾀｰﾄは今の巡回が終わってから行ってください。
A job is running; start a new one after it ends.</source>
        <translation>A job is running; start a new one after it ends.</translation>
    </message>
    <message>
        <source>ｽﾀｰﾄ確認</source>
        <translation>Start a new job</translation>
    </message>
    <message>
        <source>新規ｽﾀｰﾄ、前回のﾘｽﾄﾌｧｲﾙをｸﾘｱします</source>
        <translation>Start a new job? The list files of the last job are cleared.</translation>
    </message>
    <message>
        <source>巡回中です。再開は今の巡回が終わってから行ってください。
A job is running; resume a job after it ends.</source>
        <translation>A job is running; resume a job after it ends.</translation>
    </message>
    <message>
        <source>gathroの説明（README.md）が見つかりません。</source>
        <translation>gathro&apos;s manual (README.md) was not found.</translation>
    </message>
    <message>
        <source>%1: 開けるﾌﾟﾛｸﾞﾗﾑがありません</source>
        <translation>%1: no program to open it with</translation>
    </message>
    <message>
        <source>why</source>
        <translation>why</translation>
    </message>
    <message>
        <source>why ﾘﾝｸの行方（追加、除外、ﾀｰｹﾞｯﾄ）の表示</source>
        <translation>Show or hide the why-view: what became of each link (Ctrl+4)</translation>
    </message>
    <message>
        <source>stop</source>
        <translation>stop</translation>
    </message>
    <message>
        <source>巡回を止める、ﾍﾟｰｼﾞの区切りで止めるのでﾌｧｲﾙは壊れません</source>
        <translation>Stop the job at the next page boundary; every file stays whole (Esc, Ctrl+.)</translation>
    </message>
    <message>
        <source>resume</source>
        <translation>resume</translation>
    </message>
    <message>
        <source>止めた巡回の続きを行う、ﾘｽﾄﾌｧｲﾙはｸﾘｱしません</source>
        <translation>Go on with the stopped job in this folder; nothing is cleared (Ctrl+R)</translation>
    </message>
    <message>
        <source>巡回したURL数/URL数</source>
        <translation>Records visited / records in the table</translation>
    </message>
    <message>
        <source>ﾀｰｹﾞｯﾄ %1</source>
        <translation>Targets %1</translation>
    </message>
    <message>
        <source>URL %1</source>
        <translation>URL %1</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>巡回が終わりました。</source>
        <translation>The job is finished.</translation>
    </message>
    <message>
        <source>巡回を止めました。</source>
        <translation>The job was stopped.</translation>
    </message>
    <message>
        <source>巡回がｴﾗｰで止まりました。</source>
        <translation>The job stopped on an error.</translation>
    </message>
    <message>
        <source>取得 %1 ﾍﾟｰｼﾞ、失敗 %2 ﾍﾟｰｼﾞ%3、巡回ﾌｧｲﾙ %4 件、ﾀｰｹﾞｯﾄ %5 件 → %6</source>
        <translation>%1 pages fetched, %2 failed%3; %4 links in the table; %5 targets written to %6</translation>
    </message>
    <message>
        <source>ﾙｰﾄのﾍﾟｰｼﾞを取得できませんでした。</source>
        <translation>The root page could not be fetched.</translation>
    </message>
    <message>
        <source>続きは resume で行えます。</source>
        <translation>Press resume to go on.</translation>
    </message>
</context>
<context>
    <name>StatusTexts</name>
    <message>
        <source>1:IPアドレスを調べています</source>
        <translation>1: Looking up the IP address</translation>
    </message>
    <message>
        <source>2:IPアドレスを見つけました</source>
        <translation>2: IP address found</translation>
    </message>
    <message>
        <source>3:ホストコンピュータとの接続処理を行っています</source>
        <translation>3: Connecting to the host</translation>
    </message>
    <message>
        <source>4:ホストコンピュータと正常に接続しました</source>
        <translation>4: Connected to the host</translation>
    </message>
    <message>
        <source>5:ホストコンピュータに要求を送信しています</source>
        <translation>5: Sending the request to the host</translation>
    </message>
    <message>
        <source>6:要求を正常に送信しました</source>
        <translation>6: Request sent</translation>
    </message>
    <message>
        <source>11:通信エラーが発生しました</source>
        <translation>11: A network error occurred</translation>
    </message>
    <message>
        <source>12:データが受信されました</source>
        <translation>12: Data received</translation>
    </message>
    <message>
        <source>漢字コードJIS,EUC→SJISに変換します</source>
        <translation>Converting the kanji code JIS, EUC → SJIS</translation>
    </message>
    <message>
        <source>完了</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>ｲﾝﾀｰﾈｯﾄｱｸｾｽ中</source>
        <translation>Fetching the page</translation>
    </message>
    <message>
        <source>相対ﾊﾟｽのURLを抽出、巡回</source>
        <translation>Harvesting relative URLs</translation>
    </message>
    <message>
        <source>絶対ﾊﾟｽのURLを抽出、巡回</source>
        <translation>Harvesting absolute URLs</translation>
    </message>
    <message>
        <source>JavaのPopUpｳｲﾝﾄﾞｳのURLを抽出、巡回</source>
        <translation>Harvesting JavaScript pop-up URLs</translation>
    </message>
    <message>
        <source>ﾊｲﾊﾟｰﾘﾝｸになっていない絶対ﾊﾟｽのURLを抽出、巡回</source>
        <translation>Harvesting absolute URLs that are not hyperlinks</translation>
    </message>
    <message>
        <source>下位の階層のみ抽出、巡回</source>
        <translation>Lower levels only</translation>
    </message>
    <message>
        <source>同じﾄﾞﾒｲﾝｻｰﾊﾞｰ内のみ抽出、巡回</source>
        <translation>Same domain server only</translation>
    </message>
    <message>
        <source>巡回ﾌｧｲﾙに追加</source>
        <translation>Adding to the link table</translation>
    </message>
    <message>
        <source>ﾊｲﾊﾟｰﾘﾝｸになっていないﾀｰｹﾞｯﾄを抽出</source>
        <translation>Harvesting targets that are not hyperlinks</translation>
    </message>
    <message>
        <source>ReGetﾌｧｲﾙに追加する</source>
        <translation>Adding to the queue file</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>ﾍﾟｰｼﾞ全体からURLを抽出、巡回</source>
        <translation>Harvesting URLs from the whole page</translation>
    </message>
</context>
<context>
    <name>inet</name>
    <message>
        <source>読込むHTMLの最大サイズ： 0 &lt; size &lt; 524288</source>
        <translation>Largest HTML size to read: 0 &lt; size &lt; 524288</translation>
    </message>
    <message>
        <source>ｲﾝﾀｰﾈｯﾄｱｸｾｽのﾘﾄﾗｲ数</source>
        <translation>Attempts per page</translation>
    </message>
    <message>
        <source>ｲﾝﾀｰﾈｯﾄｱｸｾｽのﾀｲﾑｱｳﾄ(秒数)</source>
        <translation>Time-out of a request (seconds)</translation>
    </message>
    <message>
        <source>www &gt; html &gt; sjis</source>
        <translation>www &gt; html &gt; sjis</translation>
    </message>
    <message>
        <source>HTMLを取得し、SJISに変換</source>
        <translation>Fetch the HTML and convert it to SJIS</translation>
    </message>
    <message>
        <source>browser</source>
        <translation>browser</translation>
    </message>
    <message>
        <source>ブラウザで見る</source>
        <translation>Open in the web browser</translation>
    </message>
    <message>
        <source>skip</source>
        <translation>skip</translation>
    </message>
    <message>
        <source>Skipする</source>
        <translation>Skip this attempt</translation>
    </message>
    <message>
        <source>取得したHTML(SJIS)</source>
        <translation>The fetched HTML (SJIS)</translation>
    </message>
    <message>
        <source>漢字コード</source>
        <translation>Kanji code</translation>
    </message>
    <message>
        <source>サイズ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>State</translation>
    </message>
    <message>
        <source>inet &lt;&lt; </source>
        <translation>inet &lt;&lt; </translation>
    </message>
    <message>
        <source>最大ｻｲｽﾞ</source>
        <translation>Size limit</translation>
    </message>
    <message>
        <source>試行</source>
        <translation>Attempts</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>Time-out (s)</translation>
    </message>
    <message>
        <source>巡回中に取得しているﾍﾟｰｼﾞの数（先読みを含む）</source>
        <translation>Pages the running job is fetching, pages fetched ahead included</translation>
    </message>
    <message>
        <source>取得中: %1</source>
        <translation>In flight: %1</translation>
    </message>
</context>
<context>
    <name>opt</name>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>ﾀｰｹﾞｯﾄ</source>
        <translation>Targets</translation>
    </message>
    <message>
        <source>ﾀｰｹﾞｯﾄのﾌｧｲﾙﾀｲﾌﾟの選択</source>
        <translation>Choose the file types to harvest</translation>
    </message>
    <message>
        <source>条件</source>
        <translation>Conditions</translation>
    </message>
    <message>
        <source>抽出、巡回の条件</source>
        <translation>What to harvest and where to go</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>ﾌｫﾙﾀﾞ、ﾌｧｲﾙの指定</source>
        <translation>Folders and files</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>設定画面を閉じる、、ｵﾌﾟｼｮﾝ設定を保存する</source>
        <translation>Save the options and close</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>設定画面を閉じる、、ｵﾌﾟｼｮﾝ設定を保存しない</source>
        <translation>Close without saving the options</translation>
    </message>
    <message>
        <source>適用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>ｵﾌﾟｼｮﾝ設定を保存する</source>
        <translation>Save the options</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙの拡張子</source>
        <translation>File extensions</translation>
    </message>
    <message>
        <source>.jpg</source>
        <translation>.jpg</translation>
    </message>
    <message>
        <source>.gif</source>
        <translation>.gif</translation>
    </message>
    <message>
        <source>.html</source>
        <translation>.html</translation>
    </message>
    <message>
        <source>.htm</source>
        <translation>.htm</translation>
    </message>
    <message>
        <source>.mp3</source>
        <translation>.mp3</translation>
    </message>
    <message>
        <source>.wav</source>
        <translation>.wav</translation>
    </message>
    <message>
        <source>.mid</source>
        <translation>.mid</translation>
    </message>
    <message>
        <source>.log</source>
        <translation>.log</translation>
    </message>
    <message>
        <source>.lzh</source>
        <translation>.lzh</translation>
    </message>
    <message>
        <source>.zip</source>
        <translation>.zip</translation>
    </message>
    <message>
        <source>.rar</source>
        <translation>.rar</translation>
    </message>
    <message>
        <source>.r00-99</source>
        <translation>.r00-99</translation>
    </message>
    <message>
        <source>.mpg</source>
        <translation>.mpg</translation>
    </message>
    <message>
        <source>.avi</source>
        <translation>.avi</translation>
    </message>
    <message>
        <source>.ram</source>
        <translation>.ram</translation>
    </message>
    <message>
        <source>分割書庫の.r00～.r99（大文字も）をﾀｰｹﾞｯﾄにする</source>
        <translation>Parts of split archives, .r00 to .r99 (any case), are targets</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ指定</source>
        <translation>Own types</translation>
    </message>
    <message>
        <source>任意の拡張子、ﾌｧｲﾙ名が入力できます</source>
        <translation>Enter any extension or file name</translation>
    </message>
    <message>
        <source>拡張子入力例：&quot;.com&quot; ﾄﾞｯﾄの入力を忘れないように、ﾌｧｲﾙ名入力例： &quot;test.lzh&quot;</source>
        <translation>Extension, for example &quot;.com&quot; (don&apos;t forget the dot); file name, for example &quot;test.lzh&quot;</translation>
    </message>
    <message>
        <source>ﾒｰﾙｱﾄﾞﾚｽ</source>
        <translation>Mail addresses</translation>
    </message>
    <message>
        <source>URL抽出、巡回の条件</source>
        <translation>Links to harvest and follow</translation>
    </message>
    <message>
        <source>目的のﾍﾟｰｼﾞに到達できるﾏｳｽのｸﾘｯｸ数と同じ</source>
        <translation>The number of clicks it takes to reach the page you want</translation>
    </message>
    <message>
        <source>抽出、巡回する階層ﾚﾍﾞﾙ （0: ﾙｰﾄﾊﾟｽ）</source>
        <translation>Levels to walk (0: the root URL only)</translation>
    </message>
    <message>
        <source>指定なし（別ﾄﾞﾒｲﾝｻｰﾊﾞｰ内も抽出、巡回）</source>
        <translation>Anywhere (other domains&apos; servers too)</translation>
    </message>
    <message>
        <source>同じﾄﾞﾒｲﾝｻｰﾊﾞｰ内のみ抽出、巡回</source>
        <translation>Same domain server only</translation>
    </message>
    <message>
        <source>違うｻﾌﾞﾄﾞﾒｲﾝは抽出、巡回しない</source>
        <translation>Other subdomains are not harvested or walked</translation>
    </message>
    <message>
        <source>下位の階層のみ抽出、巡回</source>
        <translation>Lower levels only</translation>
    </message>
    <message>
        <source>ﾊｲﾊﾟｰﾘﾝｸになっている相対ﾊﾟｽのURLを抽出、巡回</source>
        <translation>Relative URLs of hyperlinks</translation>
    </message>
    <message>
        <source>ﾊｲﾊﾟｰﾘﾝｸになっている絶対ﾊﾟｽのURLを抽出、巡回</source>
        <translation>Absolute URLs of hyperlinks</translation>
    </message>
    <message>
        <source>相対URLの抽出条件：ページから抽出するURLに&apos;link&apos;が含まれているもののみ</source>
        <translation>Relative URLs are harvested only when the URL holds &apos;link&apos;</translation>
    </message>
    <message>
        <source>JavaのPopUpｳｲﾝﾄﾞｳになっているURLも抽出、巡回</source>
        <translation>Also URLs of JavaScript pop-up windows</translation>
    </message>
    <message>
        <source>onclickで別ｳｲﾝﾄﾞｳに開くURLもﾘﾝｸとして抽出、巡回する</source>
        <translation>URLs that onclick opens in another window are walked as links too</translation>
    </message>
    <message>
        <source>ﾊｲﾊﾟｰﾘﾝｸになっていない絶対ﾊﾟｽのURLも抽出、巡回</source>
        <translation>Also absolute URLs that are not hyperlinks</translation>
    </message>
    <message>
        <source>ﾍﾟｰｼﾞの文中に書かれたhttp://、https://のURLも抽出、巡回する</source>
        <translation>http:// and https:// addresses written in the page text are walked too</translation>
    </message>
    <message>
        <source>ﾀｰｹﾞｯﾄ抽出の条件</source>
        <translation>Which targets to take</translation>
    </message>
    <message>
        <source>ﾊｲﾊﾟｰﾘﾝｸになっていないﾀｰｹﾞｯﾄも抽出</source>
        <translation>Also targets that are not hyperlinks</translation>
    </message>
    <message>
        <source>ﾍﾟｰｼﾞの画像（img src）もﾀｰｹﾞｯﾄにする（巡回はしない）</source>
        <translation>The page&apos;s images (img src) are targets too (not walked)</translation>
    </message>
    <message>
        <source>JPﾄﾞﾒｲﾝ以外のﾀｰｹﾞｯﾄのみ抽出</source>
        <translation>Only targets outside the .jp domain</translation>
    </message>
    <message>
        <source>ﾎｽﾄ名が.jpで終わるﾀｰｹﾞｯﾄは抽出しない</source>
        <translation>Targets whose host name ends in .jp are left out</translation>
    </message>
    <message>
        <source>ﾀｰｹﾞｯﾄを保存するﾌｫﾙﾀﾞ</source>
        <translation>Folder for the targets</translation>
    </message>
    <message>
        <source>ﾌｫﾙﾀﾞ</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>ﾀｰｹﾞｯﾄを保存するﾌｫﾙﾀﾞを開く</source>
        <translation>Open the folder the targets are saved in</translation>
    </message>
    <message>
        <source>ｴｸｽﾎﾟｰﾄﾌｧｲﾙ</source>
        <translation>Export files</translation>
    </message>
    <message>
        <source>ReGetﾌｧｲﾙ</source>
        <translation>ReGet queue file</translation>
    </message>
    <message>
        <source> .wrgﾌｧｲﾙ</source>
        <translation> .wrg file</translation>
    </message>
    <message>
        <source>分割する1ﾌｧｲﾙのﾘｽﾄ数</source>
        <translation>Entries per part when splitting</translation>
    </message>
    <message>
        <source>split</source>
        <translation>split</translation>
    </message>
    <message>
        <source>.wrgﾌｧｲﾙを分割する</source>
        <translation>Split the .wrg file into parts</translation>
    </message>
    <message>
        <source>ReGet</source>
        <translation>ReGet</translation>
    </message>
    <message>
        <source>ｴｸｽﾎﾟｰﾄﾌｧｲﾙでReGetを起動する</source>
        <translation>Open the queue file in ReGet</translation>
    </message>
    <message>
        <source>ｴｸｽﾎﾟｰﾄﾌｧｲﾙを収納するﾌｫﾙﾀﾞを開く</source>
        <translation>Open the folder of the export files</translation>
    </message>
    <message>
        <source>aria2</source>
        <translation>aria2</translation>
    </message>
    <message>
        <source>ReGetﾌｧｲﾙをaria2の入力ﾌｧｲﾙにして同じﾌｫﾙﾀﾞに書き出す</source>
        <translation>Write the queue file as an aria2 input file in the same folder</translation>
    </message>
    <message>
        <source>ﾒｰﾙﾘｽﾄﾌｧｲﾙ</source>
        <translation>Mail list file</translation>
    </message>
    <message>
        <source>ほか%1件</source>
        <translation>and %1 more</translation>
    </message>
    <message>
        <source>aria2の入力ﾌｧｲﾙを書き出しました（%1件）：
%2</source>
        <translation>Wrote the aria2 input file (%1 entries):
%2</translation>
    </message>
    <message>
        <source>書き出さなかったﾚｺｰﾄﾞ：</source>
        <translation>Records left out:</translation>
    </message>
    <message>
        <source>%1: 見つかりません</source>
        <translation>%1: not found</translation>
    </message>
    <message>
        <source>%1: 開けるﾌﾟﾛｸﾞﾗﾑがありません</source>
        <translation>%1: no program to open it with</translation>
    </message>
    <message>
        <source>ﾀｰｹﾞｯﾄを保存するﾌｫﾙﾀﾞが指定されていません</source>
        <translation>No folder for the targets is set</translation>
    </message>
    <message>
        <source>ﾈｯﾄﾜｰｸ</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>接続、ﾌﾟﾛｷｼの設定</source>
        <translation>Connections and proxy</translation>
    </message>
    <message>
        <source>ﾍﾟｰｼﾞ全体からURLを抽出 (HTML解析)</source>
        <translation>Harvest URLs from the whole page (HTML parsing)</translation>
    </message>
    <message>
        <source>ﾍﾟｰｼﾞをHTMLとして解析し、ﾘﾝｸ、画像、ﾌﾚｰﾑ、CSSのURLをすべて抽出、巡回する</source>
        <translation>Parse the page as HTML and harvest and follow every URL of its links, images, frames and CSS</translation>
    </message>
    <message>
        <source>巡回の接続</source>
        <translation>Connections of the walk</translation>
    </message>
    <message>
        <source>先読みするﾍﾟｰｼﾞ数 （1～64）</source>
        <translation>Pages fetched ahead (1-64)</translation>
    </message>
    <message>
        <source>同時に取得するﾍﾟｰｼﾞの数の上限</source>
        <translation>The most pages fetched at the same time</translation>
    </message>
    <message>
        <source>1ｻｰﾊﾞｰへの同時接続数 （1～16）</source>
        <translation>Connections per server (1-16)</translation>
    </message>
    <message>
        <source>同じｻｰﾊﾞｰに同時に開く接続の数の上限</source>
        <translation>The most connections open to one server at the same time</translation>
    </message>
    <message>
        <source>同じｻｰﾊﾞｰへの要求の間隔 ﾐﾘ秒 （0～60000）</source>
        <translation>Delay between requests, ms (0-60000)</translation>
    </message>
    <message>
        <source>同じｻｰﾊﾞｰへの要求と要求の間に待つ時間（1000ﾐﾘ秒 = 1秒）</source>
        <translation>Time to wait between two requests to the same server (1000 ms = 1 second)</translation>
    </message>
    <message>
        <source>robots.txtの指示に従う</source>
        <translation>Obey robots.txt</translation>
    </message>
    <message>
        <source>ｻｰﾊﾞｰのrobots.txtが禁止するﾍﾟｰｼﾞは取得しない</source>
        <translation>Do not fetch pages that the server's robots.txt forbids</translation>
    </message>
    <message>
        <source>ﾌﾟﾛｷｼ</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>空欄：環境変数http_proxyの設定を使う</source>
        <translation>Empty: use the http_proxy environment variable</translation>
    </message>
    <message>
        <source>入力例：http://proxy.example.jp:8080/</source>
        <translation>Example: http://proxy.example.jp:8080/</translation>
    </message>
    <message>
        <source>ｳｲﾝﾄﾞｳ</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>終了後もｳｲﾝﾄﾞｳを閉じない</source>
        <translation>Keep the window open after the job ends</translation>
    </message>
    <message>
        <source>巡回が終わってもﾒｲﾝｳｲﾝﾄﾞｳを開いたままにする</source>
        <translation>Leave the main window open when the walk has finished</translation>
    </message>
    <message>
        <source>階層ﾚﾍﾞﾙは 0 から 999 までの数字で入力してください。</source>
        <translation>Enter the level as a number from 0 to 999.</translation>
    </message>
    <message>
        <source>今の値： &quot;%1&quot;</source>
        <translation>Now: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>ｴﾗｰ</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>分割できませんでした。</source>
        <translation>The queue file was not split.</translation>
    </message>
</context>
<context>
    <name>rip</name>
    <message>
        <source>rip</source>
        <translation>rip</translation>
    </message>
    <message>
        <source>変換</source>
        <translation>Run the rule</translation>
    </message>
    <message>
        <source>変換前のHTML</source>
        <translation>HTML before the rule</translation>
    </message>
    <message>
        <source>変換後のHTML</source>
        <translation>HTML after the rule</translation>
    </message>
    <message>
        <source>rip &lt;&lt; </source>
        <translation>rip &lt;&lt; </translation>
    </message>
</context>
<context>
    <name>why</name>
    <message>
        <source>ﾘﾝｸ</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>行方</source>
        <translation>Fate</translation>
    </message>
    <message>
        <source>詳細</source>
        <translation>Detail</translation>
    </message>
    <message>
        <source>見つけたﾍﾟｰｼﾞ</source>
        <translation>Found on page</translation>
    </message>
    <message>
        <source>why &lt;&lt; </source>
        <translation>why &lt;&lt; </translation>
    </message>
    <message>
        <source>行方で絞り込む（かっこ内は件数）</source>
        <translation>Show the links of one fate (the number of links in brackets)</translation>
    </message>
    <message>
        <source>ﾘﾝｸかﾍﾟｰｼﾞの文字で検索</source>
        <translation>Search the links and pages</translation>
    </message>
    <message>
        <source>ﾘﾝｸか見つけたﾍﾟｰｼﾞのURLにこの文字を含むものだけ（大文字小文字は区別しない）</source>
        <translation>Only links whose URL or page URL holds this text (any letter case)</translation>
    </message>
    <message>
        <source>ﾍﾟｰｼﾞを開く</source>
        <translation>Open page</translation>
    </message>
    <message>
        <source>選んだﾘﾝｸを見つけたﾍﾟｰｼﾞをﾌﾞﾗｳｻﾞで開く</source>
        <translation>Open the page the selected link was found on in the web browser</translation>
    </message>
    <message>
        <source>再読込</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>ｼﾞｮﾌﾞのﾛｸﾞ（lst/log.lst）を読み直す</source>
        <translation>Read the job log (lst/log.lst) again</translation>
    </message>
    <message>
        <source>追加（ﾚﾍﾞﾙ %1）</source>
        <translation>Added at level %1</translation>
    </message>
    <message>
        <source>ﾀｰｹﾞｯﾄとして書き出し</source>
        <translation>Written as a target</translation>
    </message>
    <message>
        <source>巡回ﾌｧｲﾙに既にある</source>
        <translation>Dropped: already listed</translation>
    </message>
    <message>
        <source>除外ﾘｽﾄで除外</source>
        <translation>Dropped by the exclusion list</translation>
    </message>
    <message>
        <source>階層ﾚﾍﾞﾙの制限で除外</source>
        <translation>Dropped by the depth limit</translation>
    </message>
    <message>
        <source>ﾙｰﾄの下位の階層でないので除外</source>
        <translation>Dropped: not below the root</translation>
    </message>
    <message>
        <source>別ﾄﾞﾒｲﾝなので除外</source>
        <translation>Dropped: outside the domain</translation>
    </message>
    <message>
        <source>URLが長すぎるので除外</source>
        <translation>Dropped: too long for the table</translation>
    </message>
    <message>
        <source>すべて (%1)</source>
        <translation>All (%1)</translation>
    </message>
    <message>
        <source>追加</source>
        <translation>Added</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>表示するﾘﾝｸがありません： %1</source>
        <translation>No links to show: %1</translation>
    </message>
    <message>
        <source>%1 件中 %2 件</source>
        <translation>%2 of %1</translation>
    </message>
    <message>
        <source>%1: 開けるﾌﾟﾛｸﾞﾗﾑがありません</source>
        <translation>%1: no program to open it with</translation>
    </message>
</context>
</TS>
