// The query script: Node.js runs it as a worker process of the query library
// (xquery/ScriptWorker.cpp). Requests arrive on descriptor 3 and the answers go
// back on it, one at a time, each a frame: a kind byte, the payload's length
// (4 bytes, little-endian), the payload.
//   P  the page as a flat token array (JSON)        -> K, or F message
//   E  language byte (q: XQuery, p: XPath), query   -> K items, or F message
//   C  language byte, query (compile only)          -> K, or F message
// Once loaded it says H (hello). At the end of its input it ends.
import { readSync, writeSync } from 'fs';
import { evaluateXPath, evaluateXPathToAsyncIterator } from 'fontoxpath';
import { Document } from 'slimdom';

const CHANNEL = 3;

// Tokens of the flat document stream written by the C++ side (DomStream.h).
// A flat stream rather than nested arrays keeps JSON.parse and the builder free
// of recursion, so pages nested tens of thousands of levels deep still load.
const OPEN = 1;     // OPEN, name, attribute count, name, value, ...
const CLOSE = 2;
const TEXT = 3;     // TEXT, data
const COMMENT = 4;  // COMMENT, data

// Elements carry their position in document order; the C++ side keeps the
// matching libxml2 nodes in a vector with the same order.
const INDEX = '__tmIndex';

function safeName(name) {
    let s = String(name).replace(/[^A-Za-z0-9._-]/g, '_');
    if (!/^[A-Za-z_]/.test(s)) s = '_' + s;
    return s;
}

function createElement(doc, name) {
    try {
        return doc.createElement(name);
    } catch (e) {
        // HTML allows tag names that are not XML names; keep the element.
        return doc.createElement(safeName(name));
    }
}

// Elements join their parent when they close, so every insertion is into a
// parent that is not yet attached: the DOM's ancestor check then stays short
// and deep pages build in linear time (top-down insertion is quadratic).
function build(tokens) {
    const doc = new Document();
    const open = [];
    let index = 0;
    let i = 0;
    const parent = function () { return open.length ? open[open.length - 1] : doc; };
    while (i < tokens.length) {
        const token = tokens[i++];
        if (token === OPEN) {
            const element = createElement(doc, tokens[i++]);
            element[INDEX] = index++;
            const attributeCount = tokens[i++];
            for (let a = 0; a < attributeCount; ++a) {
                const name = tokens[i++];
                const value = tokens[i++];
                try {
                    element.setAttribute(name, value);
                } catch (e) {
                    // An attribute name XML cannot hold is left out.
                }
            }
            open.push(element);
        } else if (token === CLOSE) {
            const element = open.pop();
            parent().appendChild(element);
        } else if (token === TEXT) {
            parent().appendChild(doc.createTextNode(tokens[i++]));
        } else if (token === COMMENT) {
            parent().appendChild(doc.createComment(tokens[i++]));
        } else {
            throw new Error('bad document token ' + token);
        }
    }
    if (i !== tokens.length || open.length) throw new Error('unbalanced document tokens');
    return doc;
}

function languageOption(xquery) {
    return { language: xquery ? evaluateXPath.XQUERY_3_1_LANGUAGE : evaluateXPath.XPATH_3_1_LANGUAGE };
}

// Result kinds: n = element (value: index), s = string, d = number, b = boolean.
function collect(item, kinds, values) {
    if (item === null || item === undefined) return;
    const type = typeof item;
    if (type === 'string') { kinds.push('s'); values.push(item); return; }
    if (type === 'number') { kinds.push('d'); values.push(item); return; }
    if (type === 'boolean') { kinds.push('b'); values.push(item); return; }
    if (type === 'function') return;  // function items have no value to extract
    if (Array.isArray(item)) {
        for (let k = 0; k < item.length; ++k) collect(item[k], kinds, values);
        return;
    }
    if (item instanceof Date) { kinds.push('s'); values.push(item.toISOString()); return; }
    const nodeType = item.nodeType;
    if (nodeType === 1) {
        if (typeof item[INDEX] === 'number') { kinds.push('n'); values.push(item[INDEX]); }
        else { kinds.push('s'); values.push(item.textContent || ''); }  // built by the query itself
        return;
    }
    if (nodeType === 9) {
        // The document stands for its root element, so every extract mode applies.
        if (item.documentElement) collect(item.documentElement, kinds, values);
        return;
    }
    if (nodeType === 2) { kinds.push('s'); values.push(item.value); return; }
    if (nodeType === 3 || nodeType === 4 || nodeType === 7 || nodeType === 8) {
        kinds.push('s'); values.push(item.data); return;
    }
    if (nodeType === 11) { kinds.push('s'); values.push(item.textContent || ''); return; }
    if (nodeType !== undefined) return;
    // Durations and the like print their lexical form; maps (plain objects) are skipped.
    if (item.toString !== Object.prototype.toString) { kinds.push('s'); values.push(String(item)); }
}

// The items as the C++ side reads them: a kind byte each, then an element's
// index (4 bytes), a number (8), a boolean (1) or a string (its UTF-8 length in
// 4 bytes, the bytes).
function encodeItems(kinds, values) {
    let size = 0;
    for (let k = 0; k < kinds.length; ++k) {
        switch (kinds[k]) {
        case 'n': size += 5; break;
        case 'd': size += 9; break;
        case 'b': size += 2; break;
        default: values[k] = String(values[k]); size += 5 + Buffer.byteLength(values[k], 'utf8');
        }
    }
    const out = Buffer.allocUnsafe(size);
    let at = 0;
    for (let k = 0; k < kinds.length; ++k) {
        const kind = kinds[k];
        out[at++] = kind.charCodeAt(0);
        if (kind === 'n') { out.writeUInt32LE(values[k], at); at += 4; }
        else if (kind === 'd') { out.writeDoubleLE(values[k], at); at += 8; }
        else if (kind === 'b') { out[at++] = values[k] ? 1 : 0; }
        else {
            const length = out.write(values[k], at + 4, 'utf8');
            out.writeUInt32LE(length, at);
            at += 4 + length;
        }
    }
    return out;
}

function message(e) {
    const text = e && e.message !== undefined ? e.message : e;
    return String(text);
}

let page = new Document();

function evaluate(query, xquery) {
    const items = evaluateXPath(query, page, null, null, evaluateXPath.ALL_RESULTS_TYPE, languageOption(xquery));
    const kinds = [];
    const values = [];
    collect(items, kinds, values);
    return encodeItems(kinds, values);
}

// Compiles the query without reading any result: parsing finds syntax errors,
// static analysis unknown functions and undeclared variables. The compiler may
// fold constant parts, so errors other than static ones can come back too.
function check(query, xquery) {
    evaluateXPathToAsyncIterator(query, new Document(), null, null, languageOption(xquery));
}

function answer(kind, payload) {
    const header = Buffer.allocUnsafe(5);
    header[0] = kind.charCodeAt(0);
    header.writeUInt32LE(payload.length, 1);
    writeAll(header);
    writeAll(payload);
}

function writeAll(bytes) {
    for (let at = 0; at < bytes.length;) at += writeSync(CHANNEL, bytes, at, bytes.length - at);
}

let input = Buffer.allocUnsafe(1 << 16);
let filled = 0;

// False at the end of input.
function fill(needed) {
    if (needed > input.length) {
        const larger = Buffer.allocUnsafe(Math.max(needed, input.length * 2));
        input.copy(larger, 0, 0, filled);
        input = larger;
    }
    while (filled < needed) {
        const got = readSync(CHANNEL, input, filled, input.length - filled, null);
        if (got === 0) return false;
        filled += got;
    }
    return true;
}

function handle(kind, payload) {
    if (kind === 'P') {
        page = new Document();  // the previous page can go while the next one builds
        page = build(JSON.parse(payload.toString('utf8')));
        return Buffer.alloc(0);
    }
    const xquery = payload[0] === 0x71;  // 'q'
    const query = payload.toString('utf8', 1);
    if (kind === 'E') return evaluate(query, xquery);
    if (kind === 'C') { check(query, xquery); return Buffer.alloc(0); }
    throw new Error('unknown request ' + kind);
}

function serve() {
    answer('H', Buffer.alloc(0));
    for (;;) {
        if (!fill(5)) return;
        const kind = String.fromCharCode(input[0]);
        const length = input.readUInt32LE(1);
        if (!fill(5 + length)) return;
        const payload = Buffer.from(input.subarray(5, 5 + length));
        input.copy(input, 0, 5 + length, filled);
        filled -= 5 + length;
        let result;
        try {
            result = handle(kind, payload);
        } catch (e) {
            answer('F', Buffer.from(message(e), 'utf8'));
            continue;
        }
        answer('K', result);
    }
}

serve();
