// The script of the office bridge: a Python program run by Debian's own
// /usr/bin/python3 (the one LibreOffice's Python bridge serves) that drives a
// headless LibreOffice through UNO and answers the line protocol of
// draw/office_engine.cpp on its standard input and output.
#include "draw/office_engine.h"

// Starts an office process with a throwaway profile, cuts it off from the network, then prints a
// greeting line and serves requests one at a time. A request is tab-separated escaped fields,
// usually a command and a document number; it is answered by one line starting OK, ERR or, once
// the office has died, DEAD. Server.run passes it to command and afterwards, even on failure,
// marks that document's cached reads stale unless the command is in READ_ONLY, so a changing
// command listed there would leave stale answers. A watcher thread kills the process group when
// the parent or office disappears.
const char* const N_OfficeBridgeScript = R"PYBRIDGE(
import os, sys, time, uuid, shutil, signal, tempfile, subprocess, threading
import uno
from com.sun.star.beans import PropertyValue

def esc(s):
    return str(s).replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')

def unesc(s):
    out, i = [], 0
    while i < len(s):
        c = s[i]
        if c == '\\' and i + 1 < len(s):
            n = s[i + 1]
            out.append({'t': '\t', 'n': '\n', 'r': '\r'}.get(n, n))
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)

def props(**kw):
    r = []
    for k, v in kw.items():
        p = PropertyValue()
        p.Name, p.Value = k, v
        r.append(p)
    return tuple(r)

def url(path):
    return uno.systemPathToFileUrl(os.path.abspath(path))

# the lock file the office keeps beside a file it has open for writing
def lock_file(path):
    folder, name = os.path.split(os.path.abspath(path))
    return os.path.join(folder, '.~lock.' + name + '#')

# A saved Word file asks its reader to update its fields when it opens it:
# the settings' updateFields (in its place among the settings Word checks
# the order of) and the contents' field marked dirty. The page numbers the
# engine counted stay as the fields' results for readers that update
# nothing.
SETTINGS_AFTER_UPDATE = ('hdrShapeDefaults', 'footnotePr', 'endnotePr', 'compat', 'docVars', 'rsids', 'mathPr',
                         'attachedSchema', 'themeFontLang', 'clrSchemeMapping', 'doNotIncludeSubdocsInStats',
                         'doNotAutoCompressPictures', 'forceUpgrade', 'captions', 'readModeInkLockDown',
                         'smartTagType', 'schemaLibrary', 'shapeDefaults', 'doNotEmbedSmartTags', 'decimalSymbol',
                         'listSeparator')

def fields_dirty(path):
    import re, zipfile
    with zipfile.ZipFile(path) as z:
        items = [(i, z.read(i.filename)) for i in z.infolist()]
    out = []
    for info, data in items:
        if info.filename == 'word/settings.xml' and b'<w:updateFields' not in data:
            t = data.decode('utf-8')
            at = t.find('</w:settings>')
            for name in SETTINGS_AFTER_UPDATE:
                m = re.search('<w:' + name + '[ />]', t)
                if m and m.start() < at:
                    at = m.start()
            if at >= 0:
                data = (t[:at] + '<w:updateFields w:val="true"/>' + t[at:]).encode('utf-8')
        elif info.filename == 'word/document.xml':
            t = data.decode('utf-8')
            toc = re.search(r'<w:instrText[^>]*>\s*TOC\b', t)
            if toc:
                begin = t.rfind('w:fldCharType="begin"', 0, toc.start())
                if begin >= 0 and 'w:dirty=' not in t[begin:t.find('>', begin)]:
                    end = begin + len('w:fldCharType="begin"')
                    data = (t[:end] + ' w:dirty="true"' + t[end:]).encode('utf-8')
        out.append((info, data))
    with zipfile.ZipFile(path, 'w') as z:
        for info, data in out:
            z.writestr(info, data)

WRITER_FILTERS = {'.docx': 'MS Word 2007 XML', '.odt': 'writer8', '.doc': 'MS Word 97', '.pdf': 'writer_pdf_Export',
                  '.dot': 'MS Word 97 Vorlage', '.rtf': 'Rich Text Format', '.txt': 'Text'}
CALC_FILTERS = {'.xlsx': 'Calc MS Excel 2007 XML', '.ods': 'calc8', '.xls': 'MS Excel 97', '.pdf': 'calc_pdf_Export',
                '.csv': 'Text - txt - csv (StarCalc)'}

class Fail(Exception):
    pass

# the font of a text cursor: name, size, bold, italic, colour (0xRRGGBB, -1 automatic)
def font_of(c):
    return [c.CharFontName, repr(float(c.CharHeight)), '1' if c.CharWeight > 100 else '0',
            '0' if c.CharPosture.value == 'NONE' else '1', str(c.CharColor)]

# gives a text cursor name, size, bold, italic and colour ('-': kept)
def set_font(c, f):
    c.CharFontName = f[0]
    c.CharHeight = float(f[1])
    c.CharWeight = 150.0 if f[2] == '1' else 100.0
    c.CharPosture = uno.Enum('com.sun.star.awt.FontSlant', 'ITALIC' if f[3] == '1' else 'NONE')
    if f[4] != '-':
        c.CharColor = int(f[4])

# What the bridge keeps of an open document between calls: the objects it
# reuses (every new object costs the office and the bridge a round of type
# queries) and what it read of the text, valid until the next call that may
# change the document. Positions stay characters of the body text.
class DocState:
    keep = True                # False: every call reads and makes all afresh

    def __init__(self, doc):
        self.doc = doc
        self.gen = 0           # bumped by every call that may change the document
        self.tgen = 0          # bumped by every call that may add, move or remove a table
        self.text = None
        self.cur = None        # the one body cursor, moved for every call
        self.tables = None
        self.body = None       # (gen, body text)
        self.tabs = (-1, {})   # (gen, table objects by index)
        self.inline = None     # whether objects are anchored as characters (None: not known)

    def changed(self, tables=True):
        self.gen += 1
        if tables:
            self.tgen += 1
        if not DocState.keep:
            self.text = self.cur = self.tables = self.body = None

    def bodytext(self):
        if self.text is None or not DocState.keep:
            self.text = self.doc.Text
        return self.text

    def cursor(self):
        if self.cur is None or not DocState.keep:
            self.cur = self.bodytext().createTextCursor()
        return self.cur

    def texttables(self):
        if self.tables is None or not DocState.keep:
            self.tables = self.doc.getTextTables()
        return self.tables

    # table t (1-based) or None
    def table(self, t):
        gen, tabs = self.tabs
        if gen != self.tgen or not DocState.keep:
            tabs = {}
            self.tabs = (self.tgen, tabs)
        tab = tabs.get(t)
        if tab is None:
            tables = self.texttables()
            if t < 1 or t > tables.getCount():
                return None
            tab = tabs[t] = tables.getByIndex(t - 1)
        return tab

# Calls that change no document: what the bridge keeps stays valid.
READ_ONLY = {'hello', 'keep', 'url', 'len', 'text', 'find', 'copy', 'footnotes', 'bmnames', 'bmrange', 'toccount',
             'getvar', 'tablecount', 'tablesize', 'font', 'rowstext', 'rowsfont', 'celltext', 'headertext', 'modified',
             'sheetcount', 'sheetname', 'sheetbyname', 'activesheet', 'xget', 'used', 'names'}
# Calls that change text but leave every table where it was.
TABLES_KEPT = {'cellset', 'rowsfill', 'rowssetfont', 'setfont', 'bmdel', 'setvar', 'setmodified', 'headerset',
               'firstpage', 'runhead'}

# Calls that may bring objects anchored as characters into a document.
BRINGS_INLINE = {'insertfile', 'pasterich', 'tocupdate'}

OFFICE = '/usr/lib/libreoffice/program/'

# A new profile folder marked as one this installation has set up: the
# build id of its versionrc in user/extensions/buildid, as the office writes
# it there. Without the mark the office's first start in a new profile sets
# up the profile's extension folders, ends and starts itself again; with it
# the one start sets up the whole profile. An installation whose build id
# cannot be read leaves the folder unmarked (the office then starts twice).
def mark_profile(profile):
    try:
        with open(OFFICE + 'versionrc', encoding='utf-8') as f:
            ids = [l.rstrip('\r\n')[len('buildid='):] for l in f if l.startswith('buildid=')]
        if not ids or not ids[0]:
            return
        folder = os.path.join(profile, 'user', 'extensions')
        os.makedirs(folder)
        with open(os.path.join(folder, 'buildid'), 'w', encoding='utf-8') as f:
            f.write(ids[0])
    except (OSError, ValueError):
        pass

class Server:
    def __init__(self, parent):
        self.profile = tempfile.mkdtemp(prefix='p3office')
        mark_profile(self.profile)
        self.pipe = 'p3office' + uuid.uuid4().hex
        # The office's start script goes back into its working folder and
        # gives up where it cannot: the program may run in a folder its user
        # may not enter (started from another user's home), so the office
        # starts in the root folder. It is given no relative path.
        self.proc = subprocess.Popen(
            [OFFICE + 'soffice', '--headless', '--invisible', '--nologo', '--norestore',
             '--nodefault', '--nolockcheck', '--nofirststartwizard',
             '-env:UserInstallation=' + uno.systemPathToFileUrl(self.profile),
             '--accept=pipe,name=' + self.pipe + ';urp;'],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd='/')
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
        ctx = None
        limit = time.time() + float(sys.argv[1] if len(sys.argv) > 1 else 120)
        while time.time() < limit:
            try:
                ctx = resolver.resolve('uno:pipe,name=' + self.pipe + ';urp;StarOffice.ComponentContext')
                break
            except Exception:
                if self.proc.poll() is not None:
                    break
                if os.getppid() != parent:
                    self.abandon()
                time.sleep(0.1)
        if ctx is None:
            self.proc.kill()
            shutil.rmtree(self.profile, ignore_errors=True)
            raise Fail('the office engine did not start: LibreOffice did not answer')
        self.ctx = ctx
        try:
            self.lockdown()
        except Exception as e:
            self.proc.kill()
            shutil.rmtree(self.profile, ignore_errors=True)
            raise Fail('the office engine did not start: its network could not be closed: ' + str(e))
        self.desktop = ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx)
        self.closing = self.closed = False
        self.objs = {}
        self.states = {}
        self.next = 1
        self.graphics = None
        cp = ctx.ServiceManager.createInstanceWithContext('com.sun.star.configuration.ConfigurationProvider', ctx)
        try:
            node = cp.createInstanceWithArguments('com.sun.star.configuration.ConfigurationAccess',
                                                  props(nodepath='/org.openoffice.Setup/Product'))
            self.version = node.getByName('ooSetupVersionAboutBox')
        except Exception:
            self.version = ''

    # The office's settings in its own profile: every address it would fetch
    # goes to a proxy that is not there (manual proxy 0.0.0.0, port 1, for
    # every host), no link of a document is updated, no referer link is
    # followed. The proxy is what keeps the office off the network.
    def lockdown(self):
        cp = self.ctx.ServiceManager.createInstanceWithContext('com.sun.star.configuration.ConfigurationProvider',
                                                               self.ctx)
        def put(path, must, **values):
            try:
                node = cp.createInstanceWithArguments('com.sun.star.configuration.ConfigurationUpdateAccess',
                                                      props(nodepath=path))
                for k, v in values.items():
                    node.setPropertyValue(k, v)
                node.commitChanges()
            except Exception as e:
                if must:
                    raise Fail(path + ': ' + (getattr(e, 'Message', '') or str(e)))
        put('/org.openoffice.Inet/Settings', True, ooInetProxyType=2, ooInetNoProxy='',
            ooInetHTTPProxyName='0.0.0.0', ooInetHTTPProxyPort=1, ooInetHTTPSProxyName='0.0.0.0',
            ooInetHTTPSProxyPort=1, ooInetFTPProxyName='0.0.0.0', ooInetFTPProxyPort=1)
        put('/org.openoffice.Office.Common/Security/Scripting', False, BlockUntrustedRefererLinks=True)
        put('/org.openoffice.Office.Writer/Content/Update', False, Link=0)  # never
        put('/org.openoffice.Office.Calc/Content/Update', False, Link=1)    # never

    # Pictures a document links to instead of holding: a local file inside
    # folder (the folder of the file loaded) is taken into the document, any
    # other (a web address, a file elsewhere, a missing file) is dropped;
    # the dropped addresses are answered for the log.
    def unlink(self, doc, folder):
        try:
            go = doc.getGraphicObjects()
        except Exception:
            return []   # not a text document
        dropped = []
        base = os.path.realpath(folder) if folder else None
        for name in list(go.getElementNames()):
            g = go.getByName(name)
            try:
                gr = g.Graphic
                linked = gr is not None and bool(gr.Linked)
                where = (gr.OriginURL or '') if linked else ''
            except Exception:
                continue
            if not linked:
                continue
            path = None
            if base and where.startswith('file:'):
                try:
                    path = os.path.realpath(uno.fileUrlToSystemPath(where))
                except Exception:
                    path = None
            if path and os.path.commonpath([base, path]) == base and os.path.isfile(path):
                g.Graphic = self.provider().queryGraphic(props(URL=url(path), LazyRead=False))
                try:
                    if not g.Graphic.Linked:
                        continue
                except Exception:
                    continue
            dropped.append(where or name)
            g.dispose()
        return dropped

    def provider(self):
        if self.graphics is None or not DocState.keep:
            self.graphics = self.ctx.ServiceManager.createInstanceWithContext(
                'com.sun.star.graphic.GraphicProvider', self.ctx)
        return self.graphics

    # a loaded document's own links are never updated
    def nolinks(self, comp):
        try:
            comp.createInstance('com.sun.star.document.Settings').LinkUpdateMode = 0  # NEVER
        except Exception:
            pass

    # The program has gone or the office died: the office's processes end
    # first (an office still running writes into its profile while it is
    # being removed), then the profile goes, then the whole group (the
    # bridge too; nothing is left to remove the profile after that).
    def abandon(self):
        me = os.getpid()
        for _ in range(50):
            kids = []
            for d in os.listdir('/proc'):
                if not d.isdigit() or int(d) == me:
                    continue
                try:
                    with open('/proc/' + d + '/stat') as f:
                        st = f.read().rsplit(')', 1)[1].split()
                    if int(st[2]) == os.getpgrp() and st[0] != 'Z':
                        kids.append(int(d))
                except Exception:
                    pass
            if not kids:
                break
            for k in kids:
                try:
                    os.kill(k, signal.SIGKILL)
                except Exception:
                    pass
            try:
                while os.waitpid(-1, os.WNOHANG)[0] > 0:
                    pass
            except Exception:
                pass
            time.sleep(0.05)
        shutil.rmtree(self.profile, ignore_errors=True)
        os.killpg(0, signal.SIGKILL)

    def close(self):
        self.closing = True
        for o in list(self.objs.values()):
            try:
                o.close(True)
            except Exception:
                pass
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.proc.wait(10)
        except Exception:
            self.proc.kill()
        shutil.rmtree(self.profile, ignore_errors=True)
        self.closed = True

    # Whether the office still answers (a failed call may be its death).
    def alive(self):
        if self.proc.poll() is not None:
            return False
        try:
            self.desktop.getComponents()
            return True
        except Exception:
            return False

    def add(self, comp):
        i = self.next
        self.next += 1
        self.objs[i] = comp
        self.states[i] = DocState(comp)
        return i

    def obj(self, i):
        o = self.objs.get(int(i))
        if o is None:
            raise Fail('no such document')
        return o

    def load(self, path, template):
        if not os.path.isfile(path):
            raise Fail('file not found: ' + path)
        comp = self.desktop.loadComponentFromURL(url(path), '_blank', 0,
                                                 props(Hidden=True, AsTemplate=template, MacroExecutionMode=0,
                                                       UpdateDocMode=0, ReadOnly=False))
        if comp is None and not template and os.path.exists(lock_file(path)):
            # another program (another run's engine) has the file open for
            # writing: a read-only copy, as Word opens a file in use; it is
            # edited and saved under other names like any document
            comp = self.desktop.loadComponentFromURL(url(path), '_blank', 0,
                                                     props(Hidden=True, MacroExecutionMode=0, UpdateDocMode=0,
                                                           ReadOnly=True))
        if comp is None:
            raise Fail('the file cannot be opened: ' + path)
        self.nolinks(comp)
        dropped = self.unlink(comp, os.path.dirname(os.path.abspath(path)))
        return [self.add(comp)] + dropped

    # ---- text positions: characters from the start of the body text

    # the body cursor over characters s..e; past the end it stays there
    def cursor(self, st, s, e):
        c = st.cursor()
        s, e = max(0, int(s)), max(0, int(e))
        if st.body is not None and st.body[0] == st.gen and s >= len(st.body[1]):
            c.gotoEnd(False)
            return c
        c.gotoStart(False)
        n = s
        while n > 0:
            k = min(n, 30000)
            if not c.goRight(k, False):
                break
            n -= k
        n = e - s
        while n > 0:
            k = min(n, 30000)
            if not c.goRight(k, True):
                break
            n -= k
        if st.inline is None:
            st.inline = self.has_inline(st.doc)
        if st.inline:
            self.string_steps(st, c, s, e)
        return c

    # Whether a document has objects anchored as characters: a cursor steps
    # over each, but the text's string has no character for it.
    def has_inline(self, doc):
        from com.sun.star.text.TextContentAnchorType import AS_CHARACTER
        for get in ('getGraphicObjects', 'getEmbeddedObjects', 'getTextFrames'):
            try:
                objs = getattr(doc, get)()
            except Exception:
                continue
            for name in objs.getElementNames():
                if objs.getByName(name).AnchorType == AS_CHARACTER:
                    return True
        return False

    # Moves the body cursor c (over s..e in cursor steps) on until it spans
    # characters s..e of the text's string, stepping over the objects
    # anchored as characters before and inside the range.
    def string_steps(self, st, c, s, e):
        p = st.bodytext().createTextCursor()
        def before():
            p.gotoStart(False)
            p.gotoRange(c.getStart(), True)
            return len(p.getString())
        c.collapseToStart()
        m = before()
        while m < s and c.goRight(s - m, False):
            m = before()
        k = 0
        while k < e - s and c.goRight(e - s - k, True):
            k = len(c.getString())

    def offset(self, st, rng):
        c = st.cursor()
        c.gotoStart(False)
        c.gotoRange(rng, True)
        return len(c.getString())

    # the body text, read again once the document may have changed
    def body(self, st):
        if st.body is None or st.body[0] != st.gen:
            c = st.cursor()
            c.gotoStart(False)
            c.gotoEnd(True)
            st.body = (st.gen, c.getString())
        b = st.body[1]
        if not DocState.keep:
            st.body = None
        return b

    # The engine writes every metafile picture of a Word file as
    # "media/imageN.wmf" declared "image/x-wmf", whatever it holds: a picture
    # that is an enhanced metafile (its header record with the " EMF"
    # signature) is named and declared as one, so that a reader takes it for
    # what it is. The package keeps its order and compression.
    @staticmethod
    def emf_names(path):
        import zipfile
        with zipfile.ZipFile(path) as z:
            infos = z.infolist()
            data = [z.read(i) for i in infos]
        renamed = {}
        for i, b in zip(infos, data):
            n = i.filename
            if n.startswith('word/media/') and n.lower().endswith('.wmf') and \
                    b[:4] == b'\x01\x00\x00\x00' and b[40:44] == b' EMF':
                renamed[n] = n[:-4] + '.emf'
        if not renamed:
            return

        def fix(n, b):
            if n != '[Content_Types].xml' and not n.endswith('.rels'):
                return b
            t = b.decode('utf-8')
            for old, new in renamed.items():
                t = t.replace('"/' + old + '" ContentType="image/x-wmf"', '"/' + new + '" ContentType="image/x-emf"')
                t = t.replace('"' + old[len('word/'):] + '"', '"' + new[len('word/'):] + '"')
            return t.encode('utf-8')
        out = path + '.part'
        try:
            with zipfile.ZipFile(out, 'w') as z:
                for i, b in zip(infos, data):
                    zi = zipfile.ZipInfo(renamed.get(i.filename, i.filename), i.date_time)
                    zi.compress_type, zi.external_attr = i.compress_type, i.external_attr
                    z.writestr(zi, fix(i.filename, b))
            os.replace(out, path)
        finally:
            if os.path.exists(out):
                os.remove(out)

    def save(self, comp, path, filters):
        path = os.path.abspath(path)
        folder, name = os.path.split(path)
        base, ext = os.path.splitext(name)
        flt = filters.get(ext.lower())
        if flt is None:
            raise Fail('unknown file type: ' + name)
        if not os.path.isdir(folder):
            raise Fail('folder not found: ' + folder)
        tmp = os.path.join(folder, '.~' + uuid.uuid4().hex + ext)
        try:
            comp.storeToURL(url(tmp), props(FilterName=flt, Overwrite=True))
            if not os.path.isfile(tmp):
                raise Fail('the file was not written: ' + path)
            if ext.lower() == '.docx':
                self.emf_names(tmp)
                fields_dirty(tmp)
            os.replace(tmp, path)
        except Fail:
            raise
        except Exception as e:
            raise Fail('cannot write ' + path + ': ' + type(e).__name__ + ' ' + str(getattr(e, 'Message', e)))
        finally:
            if os.path.exists(tmp):
                os.remove(tmp)

    # Pictures anchored to their paragraphs (as they are pasted, so that
    # they take no character of the text the calls count in) become
    # characters of those paragraphs: a floating frame is placed anew by
    # every program that opens the saved file, and may overlap the next one
    # or push the pages apart from what the contents says; a character is
    # laid out as the line it stands in.
    def inline_pictures(self, doc):
        from com.sun.star.text.TextContentAnchorType import AT_PARAGRAPH, AS_CHARACTER
        from com.sun.star.text.VertOrientation import LINE_TOP
        pics = doc.getGraphicObjects()
        for name in pics.getElementNames():
            g = pics.getByName(name)
            if g.AnchorType == AT_PARAGRAPH:
                g.AnchorType = AS_CHARACTER
                g.VertOrient = LINE_TOP

    def tocs(self, doc):
        idx = doc.getDocumentIndexes()
        return [idx.getByIndex(i) for i in range(idx.getCount())
                if idx.getByIndex(i).supportsService('com.sun.star.text.ContentIndex')]

    def table(self, st, t):
        tab = st.table(int(t))
        if tab is None:
            raise Fail('no table %d' % int(t))
        return tab

    def cell(self, st, t, r, c):
        tab = self.table(st, t)
        cell = tab.getCellByPosition(int(c) - 1, int(r) - 1)
        if cell is None:
            raise Fail('no cell %s,%s' % (r, c))
        return cell

    # rows First..Last (1-based) of table T: the table and the 0-based rows
    def rows(self, st, t, first, last):
        tab = self.table(st, t)
        t, first, last = int(t), int(first), int(last)
        if first < 1 or last < first or last > tab.getRows().getCount():
            raise Fail('no rows %d to %d in table %d' % (first, last, t))
        return tab, first - 1, last - 1

    # the cells of columns 1..n, 0-based rows first..last of a table as one
    # range, or None where the table has none (merged or split cells)
    def cellrange(self, tab, n, first, last):
        try:
            return tab.getCellRangeByPosition(0, first, n - 1, last)
        except Exception:
            return None

    # a cursor over the whole text of a table cell
    # Removes columns of a table (0-based); the table keeps its width, the
    # other columns share it in their proportions.
    def remove_columns(self, tab, drop):
        n = tab.getColumns().getCount()
        drop = sorted(set(c for c in drop if 0 <= c < n))
        if not drop or len(drop) == n:
            return
        rel = tab.TableColumnRelativeSum
        bounds = [0] + [s.Position for s in tab.TableColumnSeparators] + [rel]
        keep = [bounds[c + 1] - bounds[c] for c in range(n) if c not in drop] if len(bounds) == n + 1 else []
        cols = tab.getColumns()
        for c in reversed(drop):
            cols.removeByIndex(c, 1)
        seps, rel, total, acc = tab.TableColumnSeparators, tab.TableColumnRelativeSum, sum(keep), 0
        if seps and len(seps) == len(keep) - 1 and total > 0:
            for i, s in enumerate(seps):
                acc += keep[i]
                s.Position = int(round(acc * rel / total))
            tab.TableColumnSeparators = seps

    def celltext(self, cell):
        c = cell.createTextCursor()
        c.gotoStart(False)
        c.gotoEnd(True)
        return c

    def header(self, st):
        doc = st.doc
        c = st.cursor()
        c.gotoStart(False)
        style = doc.StyleFamilies.getByName('PageStyles').getByName(c.PageStyleName)
        if not style.HeaderIsOn:
            style.HeaderIsOn = True
        return style.HeaderText

    # From the paragraph at position pos the pages take a page style of their
    # own: a copy of the document's page style whose header has macros
    # "(#Name#)" (the first such style, kept per document), with the
    # macros of its header and footer given the values of the Name=Value
    # lines; the copy follows itself. A header without macros: nothing.
    def runhead(self, st, pos, lines):
        import re
        doc = st.doc
        styles = doc.StyleFamilies.getByName('PageStyles')
        c = self.cursor(st, pos, pos)
        base = getattr(st, 'headbase', None)
        if base is None:
            for n in styles.getElementNames():
                tpl = styles.getByName(n)
                if tpl.HeaderIsOn and '(#' in tpl.HeaderText.getString():
                    base = n
                    break
            if base is None:
                return []
            st.headbase, st.heads = base, 0
        tpl = styles.getByName(base)
        st.heads += 1
        name = base + ' ' + str(st.heads)
        while styles.hasByName(name):
            st.heads += 1
            name = base + ' ' + str(st.heads)
        new = doc.createInstance('com.sun.star.style.PageStyle')
        styles.insertByName(name, new)
        from com.sun.star.beans.PropertyAttribute import READONLY
        skip = {'FollowStyle', 'DisplayName', 'Hidden'}
        for p in tpl.getPropertySetInfo().getProperties():
            if p.Attributes & READONLY or p.Name in skip or p.Name.startswith(('HeaderText', 'FooterText')):
                continue
            try:
                new.setPropertyValue(p.Name, tpl.getPropertyValue(p.Name))
            except Exception:
                pass
        new.FollowStyle = name
        values = {}
        for line in lines:
            k, _, v = line.partition('=')
            values[k] = v
        def expand(t):
            return re.sub(r'\(#([^#()]*)#\)', lambda m: values.get(m.group(1), ''), t)
        for on, part in (('HeaderIsOn', 'HeaderText'), ('FooterIsOn', 'FooterText')):
            if getattr(tpl, on):
                setattr(new, on, True)
                self.copy_text(doc, getattr(tpl, part), getattr(new, part), expand)
        c.gotoStartOfParagraph(False)
        c.PageDescName = name
        return []

    # Copies a header's or footer's paragraphs (their styles, texts and
    # fields) into another, the texts through expand.
    def copy_text(self, doc, src, dst, expand):
        from com.sun.star.text.ControlCharacter import PARAGRAPH_BREAK
        from com.sun.star.beans.PropertyAttribute import READONLY
        dst.setString('')
        cur = dst.createTextCursor()
        first = True
        paras = src.createEnumeration()
        while paras.hasMoreElements():
            para = paras.nextElement()
            if not para.supportsService('com.sun.star.text.Paragraph'):
                continue
            if not first:
                dst.insertControlCharacter(cur, PARAGRAPH_BREAK, False)
            first = False
            cur.ParaStyleName = para.ParaStyleName
            portions = para.createEnumeration()
            while portions.hasMoreElements():
                part = portions.nextElement()
                if part.TextPortionType == 'Text':
                    dst.insertString(cur, expand(part.getString()), False)
                elif part.TextPortionType == 'TextField':
                    old = part.TextField
                    kind = [n for n in old.getSupportedServiceNames() if n.startswith('com.sun.star.text.TextField.')]
                    if not kind:
                        continue
                    f = doc.createInstance(kind[0])
                    for p in old.getPropertySetInfo().getProperties():
                        if not p.Attributes & READONLY:
                            try:
                                f.setPropertyValue(p.Name, old.getPropertyValue(p.Name))
                            except Exception:
                                pass
                    dst.insertTextContent(cur, f, False)

    def sheet(self, wb, i):
        sheets = wb.getSheets()
        i = int(i)
        if i < 1 or i > sheets.getCount():
            raise Fail('no sheet %d' % i)
        return sheets.getByIndex(i - 1)

    # ---- commands
    def run(self, a):
        try:
            return self.command(a)
        finally:
            # what was read of a document the call may have changed is read again
            if a[0] not in READ_ONLY and len(a) > 1 and a[1].isdigit():
                st = self.states.get(int(a[1]))
                if st is not None:
                    st.changed(a[0] not in TABLES_KEPT)
                    if a[0] in BRINGS_INLINE:
                        st.inline = None

    def command(self, a):
        cmd = a[0]
        if cmd == 'hello':
            return [self.version]
        if cmd == 'keep':
            DocState.keep = a[1] == '1'
            return []
        if cmd == 'open':
            return self.load(a[1], False)
        if cmd == 'add':
            if a[1]:
                return self.load(a[1], True)
            return [self.add(self.desktop.loadComponentFromURL('private:factory/swriter', '_blank', 0,
                                                               props(Hidden=True)))]
        if cmd == 'close':
            o = self.objs.pop(int(a[1]), None)
            self.states.pop(int(a[1]), None)
            if o is not None:
                o.close(True)
            return []
        d = self.obj(a[1]) if len(a) > 1 and a[1].isdigit() else None
        st = self.states[int(a[1])] if d is not None else None
        if cmd == 'url':
            u = d.getURL()
            return [uno.fileUrlToSystemPath(u) if u else '']
        if cmd == 'len':
            return [len(self.body(st))]
        if cmd == 'text':
            return [self.cursor(st, a[2], a[3]).getString()]
        if cmd == 'settext':
            c = self.cursor(st, a[2], a[3])
            c.setString(a[4])
            return []
        if cmd == 'insertafter':
            c = self.cursor(st, a[2], a[2])
            st.bodytext().insertString(c, a[3], False)
            return []
        if cmd == 'find':
            t = self.body(st)
            p = t.find(a[3], int(a[2]))
            return [p] if p >= 0 else ['-']
        if cmd == 'insertfile':
            c = self.cursor(st, a[2], a[3])
            if not os.path.isfile(a[4]):
                raise Fail('file not found: ' + a[4])
            src, tmp = a[4], None
            if os.path.splitext(src)[1].lower() == '.fodt':
                # the office inserts no flat XML file: it goes in as .odt
                comp = self.desktop.loadComponentFromURL(url(src), '_blank', 0,
                                                         props(Hidden=True, ReadOnly=True, MacroExecutionMode=0,
                                                               UpdateDocMode=0))
                if comp is None:
                    raise Fail('the file cannot be opened: ' + src)
                try:
                    fd, tmp = tempfile.mkstemp(prefix='p3insert', suffix='.odt')
                    os.close(fd)
                    comp.storeToURL(url(tmp), props(FilterName='writer8', Overwrite=True))
                finally:
                    comp.close(True)
                src = tmp
            try:
                c.insertDocumentFromURL(url(src), props(UpdateDocMode=0, MacroExecutionMode=0))
            finally:
                if tmp:
                    os.remove(tmp)
            # the inserted file's linked pictures, by the inserted file's folder
            return self.unlink(d, os.path.dirname(os.path.abspath(a[4])))
        if cmd == 'image':
            c = self.cursor(st, a[2], a[3])
            g = d.createInstance('com.sun.star.text.TextGraphicObject')
            g.Graphic = self.provider().queryGraphic(props(URL=url(a[4])))
            from com.sun.star.awt import Size
            g.Size = Size(int(a[5]), int(a[6]))
            from com.sun.star.text.TextContentAnchorType import AT_PARAGRAPH
            from com.sun.star.text.WrapTextMode import NONE
            g.AnchorType = AT_PARAGRAPH
            g.Surround = NONE
            c.setString('')
            # a picture pasted into an empty paragraph keeps that paragraph
            # for itself: what comes next goes into a new one
            alone = a[7:8] == ['1'] and c.isStartOfParagraph() and c.isEndOfParagraph()
            if alone:
                from com.sun.star.text.ControlCharacter import PARAGRAPH_BREAK
                st.bodytext().insertControlCharacter(c, PARAGRAPH_BREAK, False)
                c.goLeft(1, False)
            st.bodytext().insertTextContent(c, g, False)
            return [1 if alone else 0]
        if cmd == 'copy':
            # the engine's own copy of a body range, formatting and all
            c = self.cursor(st, a[2], a[3])
            ctrl = d.getCurrentController()
            ctrl.select(c)
            self.clip = ctrl.getTransferable()
            return []
        if cmd == 'pasterich':
            if getattr(self, 'clip', None) is None:
                raise Fail('nothing copied')
            c = self.cursor(st, a[2], a[3])
            ctrl = d.getCurrentController()
            ctrl.select(c)
            ctrl.insertTransferable(self.clip)
            st.changed()
            return [len(self.body(st))]
        if cmd == 'footnotes':
            s, e = int(a[2]), int(a[3])
            fn = d.getFootnotes()
            res = []
            for i in range(fn.getCount()):
                f = fn.getByIndex(i)
                p = self.offset(st, f.getAnchor().getStart())
                if s <= p < e:
                    res.append(f.getString())
            return res
        if cmd == 'bmnames':
            return list(d.getBookmarks().getElementNames())
        if cmd == 'bmrange':
            bm = d.getBookmarks()
            if not bm.hasByName(a[2]):
                raise Fail('no bookmark ' + a[2])
            an = bm.getByName(a[2]).getAnchor()
            return [self.offset(st, an.getStart()), self.offset(st, an.getEnd())]
        if cmd == 'bmadd':
            bm = d.getBookmarks()
            if bm.hasByName(a[2]):
                st.bodytext().removeTextContent(bm.getByName(a[2]))
                st.changed()
            b = d.createInstance('com.sun.star.text.Bookmark')
            b.setName(a[2])
            st.bodytext().insertTextContent(self.cursor(st, a[3], a[4]), b, True)
            return []
        if cmd == 'bmdel':
            bm = d.getBookmarks()
            if bm.hasByName(a[2]):
                st.bodytext().removeTextContent(bm.getByName(a[2]))
            return []
        if cmd == 'toccount':
            return [len(self.tocs(d))]
        if cmd == 'tocupdate':
            t = self.tocs(d)
            i = int(a[2])
            if i < 1 or i > len(t):
                raise Fail('no table of contents %d' % i)
            self.inline_pictures(d)
            d.getDocumentIndexes()  # layout first: page numbers need it
            d.getCurrentController()
            t[i - 1].update()
            try:
                d.refresh()
            except Exception:
                pass
            t[i - 1].update()
            return []
        if cmd == 'getvar':
            p = d.getDocumentProperties().getUserDefinedProperties()
            try:
                return [str(p.getPropertyValue(a[2]))]
            except Exception:
                return ['']
        if cmd == 'setvar':
            p = d.getDocumentProperties().getUserDefinedProperties()
            if p.getPropertySetInfo().hasPropertyByName(a[2]):
                p.setPropertyValue(a[2], a[3])
            else:
                p.addProperty(a[2], 128, a[3])  # REMOVABLE
            return []
        if cmd == 'tablecount':
            return [st.texttables().getCount()]
        if cmd == 'addbook':
            if a[1]:
                return self.load(a[1], True)
            return [self.add(self.desktop.loadComponentFromURL('private:factory/scalc', '_blank', 0,
                                                               props(Hidden=True)))]
        if cmd == 'tablesize':
            tab = self.table(st, a[2])
            return [str(tab.getRows().getCount()), str(tab.getColumns().getCount())]
        if cmd == 'coldel':
            self.remove_columns(self.table(st, int(a[2])), [int(c) - 1 for c in a[3:]])
            return []
        if cmd == 'rowsbelow':
            self.table(st, a[2]).getRows().insertByIndex(int(a[3]), int(a[4]))
            return []
        if cmd == 'font':
            return font_of(self.cursor(st, a[2], a[3]))
        if cmd == 'setfont':
            set_font(self.cursor(st, a[2], a[3]), a[4:9])
            return []
        if cmd == 'rowstext':
            # rows first..last of a table: the column count, then the cells row by row
            tab, first, last = self.rows(st, a[2], a[3], a[4])
            n = tab.getColumns().getCount()
            return [n] + [tab.getCellByPosition(c, r).getString() for r in range(first, last + 1) for c in range(n)]
        if cmd == 'rowsfill':
            # the cells given, row by row from row first on: whole rows go in
            # with one paste over their range, a last part row cell by cell
            tab, first, last = self.rows(st, a[2], a[3], a[4])
            n = tab.getColumns().getCount()
            cells = a[5:]
            k = min(len(cells), (last - first + 1) * n)
            whole = k // n
            done = 0
            if whole > 0:
                rng = self.cellrange(tab, n, first, first + whole - 1)
                try:
                    rng.setDataArray(tuple(tuple(cells[r * n:(r + 1) * n]) for r in range(whole)))
                    done = whole * n
                except Exception:
                    if rng is not None and not self.alive():
                        raise
            for i in range(done, k):
                tab.getCellByPosition(i % n, first + i // n).setString(cells[i])
            return []
        if cmd == 'rowsfont':
            tab, first, last = self.rows(st, a[2], a[3], a[3])
            return font_of(self.celltext(tab.getCellByPosition(0, first)))
        if cmd == 'rowssetfont':
            # one setting over the rows' range; cell by cell where the rows
            # make no rectangle (merged or split cells)
            tab, first, last = self.rows(st, a[2], a[3], a[4])
            n = tab.getColumns().getCount()
            rng = self.cellrange(tab, n, first, last)
            try:
                set_font(rng, a[5:10])
                return []
            except Exception:
                if rng is not None and not self.alive():
                    raise
            for r in range(first, last + 1):
                for c in range(n):
                    set_font(self.celltext(tab.getCellByPosition(c, r)), a[5:10])
            return []
        if cmd == 'celltext':
            return [self.cell(st, a[2], a[3], a[4]).getString()]
        if cmd == 'cellset':
            self.cell(st, a[2], a[3], a[4]).setString(a[5])
            return []
        if cmd == 'headertext':
            return [self.header(st).getString()]
        if cmd == 'headerset':
            self.header(st).setString(a[2])
            return []
        if cmd == 'runhead':
            return self.runhead(st, int(a[2]), a[3:])
        if cmd == 'firstpage':
            c = st.cursor()
            c.gotoStart(False)
            c.PageNumberOffset = int(a[2])
            return []
        if cmd == 'modified':
            return [1 if d.isModified() else 0]
        if cmd == 'setmodified':
            d.setModified(a[2] == '1')
            return []
        if cmd == 'saveas':
            # no picture leaves as a link its readers would fetch
            dropped = self.unlink(d, None)
            self.save(d, a[2], WRITER_FILTERS)
            return dropped
        if cmd == 'wbsave':
            self.save(d, a[2], CALC_FILTERS)
            return []
        if cmd == 'sheetcount':
            return [d.getSheets().getCount()]
        if cmd == 'sheetname':
            return [self.sheet(d, a[2]).getName()]
        if cmd == 'sheetbyname':
            names = d.getSheets().getElementNames()
            return [names.index(a[2]) + 1 if a[2] in names else 0]
        if cmd == 'activesheet':
            s = d.getCurrentController().getActiveSheet()
            return [s.getRangeAddress().Sheet + 1]
        if cmd == 'xget':
            return [self.sheet(d, a[2]).getCellByPosition(int(a[4]) - 1, int(a[3]) - 1).getString()]
        if cmd == 'xset':
            self.sheet(d, a[2]).getCellByPosition(int(a[4]) - 1, int(a[3]) - 1).setFormula(a[5])
            return []
        if cmd == 'xfill':
            # lines of cells from row, column on: each line its cell count
            # and its cells, typed in as xset types one; lines of one length
            # in a row go in with one call over their range
            sh, r0, c0 = self.sheet(d, a[2]), int(a[3]) - 1, int(a[4]) - 1
            lines, i = [], 5
            while i < len(a):
                n = int(a[i])
                lines.append(tuple(a[i + 1:i + 1 + n]))
                i += 1 + n
            k = 0
            while k < len(lines):
                e = k
                while e + 1 < len(lines) and len(lines[e + 1]) == len(lines[k]):
                    e += 1
                n = len(lines[k])
                if n > 0:
                    sh.getCellRangeByPosition(c0, r0 + k, c0 + n - 1, r0 + e).setFormulaArray(tuple(lines[k:e + 1]))
                k = e + 1
            return []
        if cmd == 'xnum':
            self.sheet(d, a[2]).getCellByPosition(int(a[4]) - 1, int(a[3]) - 1).setValue(float(a[5]))
            return []
        if cmd == 'used':
            sh = self.sheet(d, a[2])
            c = sh.createCursor()
            c.gotoStartOfUsedArea(False)
            c.gotoEndOfUsedArea(True)
            rows = c.getDataArray()
            return ['\n'.join('\t'.join(str(v) if not isinstance(v, float) or v != int(v) else str(int(v))
                                        for v in row) for row in rows) + '\n']
        if cmd == 'names':
            nr = d.NamedRanges
            res = []
            for n in nr.getElementNames():
                r = nr.getByName(n)
                ad = r.getReferredCells().getRangeAddress() if r.getReferredCells() else None
                res += [n, r.getContent(), ad.Sheet + 1 if ad else 0, ad.StartRow + 1 if ad else 0,
                        ad.StartColumn + 1 if ad else 0]
            return res
        raise Fail('unknown command ' + cmd)

def main():
    out = sys.stdout
    parent = os.getppid()
    try:
        srv = Server(parent)
    except Exception as e:
        out.write('ERR\t' + esc(str(e)) + '\n')
        out.flush()
        return 1

    def watch():
        # the program ended without saying so, or the office died (killed,
        # crashed) while no call may notice: the bridge ends with it and the
        # program reads the end of its answers at once
        while os.getppid() == parent and (srv.closing or srv.proc.poll() is None):
            time.sleep(0.2)
        srv.abandon()
    threading.Thread(target=watch, daemon=True).start()
    # the program's calls until it says quit or its end of input; a failed
    # write to it (it has gone) or any other end leaves no office behind
    def serve():
        out.write('OK\t' + esc(srv.version) + '\t' + esc(srv.profile) + '\n')
        out.flush()
        prof = os.environ.get('P3_OFFICE_PROFILE')
        stats = {}
        office_pids = []
        def office_ns():
            # every thread of the office's processes (the launcher's children)
            if not office_pids:
                for p in os.listdir('/proc'):
                    try:
                        if p.isdigit() and int(p) != os.getpid() and os.getpgid(int(p)) == os.getpgrp():
                            office_pids.append(int(p))
                    except Exception:
                        pass
            tot = 0
            for p in office_pids:
                try:
                    for t in os.listdir('/proc/%d/task' % p):
                        with open('/proc/%d/task/%s/schedstat' % (p, t)) as f:
                            tot += int(f.read().split()[0])
                except Exception:
                    pass
            return tot
        for line in sys.stdin:
            a = [unesc(x) for x in line.rstrip('\n').split('\t')]
            if a[0] == 'quit':
                break
            if prof:
                t0, c0, o0 = time.perf_counter(), time.process_time(), office_ns()
            try:
                r = srv.run(a)
                if prof:
                    st = stats.setdefault(a[0], [0, 0.0, 0.0, 0.0])
                    st[0] += 1
                    st[1] += time.perf_counter() - t0
                    st[2] += time.process_time() - c0
                    st[3] += (office_ns() - o0) * 1e-9
                out.write('\t'.join(['OK'] + [esc(x) for x in r]) + '\n')
            except Exception as e:
                if not srv.alive():
                    out.write('DEAD\tthe office engine has ended\n')
                    out.flush()
                    return 1
                msg = getattr(e, 'Message', '') or str(e)
                out.write('ERR\t' + esc(type(e).__name__ + ': ' + msg if not isinstance(e, Fail) else msg) + '\n')
            out.flush()
        if prof:
            with open(prof, 'a') as f:
                for k, v in sorted(stats.items(), key=lambda kv: -kv[1][1]):
                    f.write('%-12s %6d wall %8.3f bridge %8.3f office %8.3f\n' % (k, v[0], v[1], v[2], v[3]))
        srv.close()
        return 0
    try:
        return serve()
    finally:
        if not srv.closed:
            srv.abandon()

sys.exit(main())
)PYBRIDGE";
