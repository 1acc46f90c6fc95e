// The library: a timeline of the whole folder, one lane per subfolder, then
// every recording as a card, grouped by folder.
import { listRecordings, thumbnailUrl } from './api.js';
import { durationText, localStamp, localText, offsetMs, parseLocal } from './time.js';
import { Timeline } from './timeline.js';

const el = (tag, props = {}, ...children) => {
  const node = Object.assign(document.createElement(tag), props);
  node.append(...children.filter((c) => c != null));
  return node;
};

// What the page needs of a description from the server.
export function recordingOf(d) {
  const info = d.info || {};
  const r = { id: d.id, path: d.path, folder: d.folder, name: d.path.split('/').pop(), raw: d };
  r.offset = offsetMs(info.start?.iso);
  r.frames = d.frames || { first: -1, last: -1, count: 0 };
  r.start = info.start ? info.start.unix * 1000 : r.frames.first;
  r.end = info.end ? info.end.unix * 1000 : r.frames.last;
  r.sections = (info.sections || [])
    .filter((s) => s.start && s.end && s.end.unix >= s.start.unix)
    .map((s) => ({ start: s.start.unix * 1000, end: (s.end.unix + 1) * 1000, number: s.number }));
  if (!r.sections.length && r.start >= 0) r.sections = [{ start: r.start, end: r.end, number: 1 }];
  r.video = info.video || {};
  r.state = stateOf(d);
  return r;
}

function stateOf(d) {
  if (d.info?.error || d.check?.error) return { kind: 'none', text: 'not a recording', detail: d.info?.error || d.check.error };
  const damage = d.check?.damage || [];
  if (d.check?.sound) return { kind: 'sound', text: 'sound', detail: '' };
  const cut = damage.some((t) => /cut|ends|short|truncat/i.test(t));
  return { kind: cut ? 'cut' : 'damaged', text: cut ? 'cut short' : 'damaged', detail: damage.join('; ') };
}

export const playerHash = (r, ms) =>
  `#play=${r.id}` + (ms != null ? `&t=${localStamp(ms, r.offset)}` : '');

function sectionsBar(r) {
  const canvas = el('canvas', { className: 'sections', width: 300, height: 8 });
  const g = canvas.getContext('2d');
  const span = Math.max(1, r.end - r.start);
  g.fillStyle = '#5a2f33'; g.fillRect(0, 3, 300, 2);
  g.fillStyle = '#3f8f5f';
  for (const s of r.sections) {
    g.fillRect(((s.start - r.start) / span) * 300, 0, Math.max(1, ((s.end - s.start) / span) * 300), 8);
  }
  return canvas;
}

function card(r) {
  const v = r.video;
  const size = v.width ? `${v.width}×${v.height}` : '';
  const gaps = Math.max(0, r.sections.length - 1);
  const node = el('a', { className: 'card', href: playerHash(r), title: r.state.detail || r.path },
    el('img', { src: thumbnailUrl(r.id), alt: `first picture of ${r.name}`, loading: 'lazy' }),
    el('div', { className: 'body' },
      el('div', { className: 'line' }, el('span', { className: 'name', textContent: r.name }),
        el('span', { className: `badge ${r.state.kind}`, textContent: r.state.text })),
      el('div', { className: 'line mono' },
        el('span', { textContent: r.start >= 0 ? localText(r.start, r.offset, false) : 'unknown' }),
        el('span', { textContent: r.end >= 0 ? '→ ' + localText(r.end, r.offset, false).slice(11) : '' })),
      el('div', { className: 'line muted' },
        el('span', { textContent: `${durationText(r.end - r.start)} · ${r.sections.length} section${r.sections.length === 1 ? '' : 's'}, ${gaps} gap${gaps === 1 ? '' : 's'}` }),
        el('span', { textContent: [v.codec, size].filter(Boolean).join(' ') })),
      sectionsBar(r)));
  node.dataset.id = r.id;
  return node;
}

function filterForm(recordings, state, rerender) {
  const offset = recordings[0]?.offset || 0;
  const input = (value) => el('input', { type: 'datetime-local', step: 1, value: value ?? '' });
  const from = input(state.from), to = input(state.to);
  const apply = () => { state.from = from.value; state.to = to.value; rerender(); };
  from.addEventListener('change', apply);
  to.addEventListener('change', apply);
  const clear = el('button', { textContent: 'All times', onclick: () => { from.value = to.value = ''; apply(); } });
  state.offset = offset;
  return el('div', { className: 'filters' }, el('span', { className: 'muted', textContent: 'From' }), from,
    el('span', { className: 'muted', textContent: 'to' }), to, clear,
    el('button', { textContent: 'Reload', onclick: () => location.reload() }));
}

function visible(recordings, state) {
  const from = parseLocal(state.from, state.offset || 0);
  const to = parseLocal(state.to, state.offset || 0);
  return recordings.filter((r) => (isNaN(from) || r.end >= from) && (isNaN(to) || r.start <= to));
}

// One lane per folder, every recording's sections placed at their times.
export function folderLanes(recordings) {
  const folders = [...new Set(recordings.map((r) => r.folder))];
  return folders.map((f) => ({
    label: f || '(top)',
    spans: recordings.filter((r) => r.folder === f && r.start >= 0)
      .flatMap((r) => r.sections.map((s) => ({ ...s, recording: r }))),
  })).filter((l) => l.spans.length);
}

function overview(recordings, open) {
  const lanes = folderLanes(recordings);
  const canvas = el('canvas', { tabIndex: 0, ariaLabel: 'timeline of the folder' });
  canvas.style.height = `${18 + Math.max(1, lanes.length) * 26}px`;
  const box = el('section', { className: 'overview' }, canvas);
  if (!lanes.length) return box;
  const timeline = new Timeline(canvas, {
    lanes, labels: true, offset: recordings[0].offset,
    onSeek: (ms, span) => span && open(span.recording, ms),
    onHover: (ms, x, span) => { canvas.title = span ? span.recording.path : ''; },
  });
  canvas.addEventListener('keydown', (e) => {
    if (e.key === '+' || e.key === '=') timeline.zoom(0.5);
    if (e.key === '-') timeline.zoom(2);
  });
  requestAnimationFrame(() => timeline.draw());
  return box;
}

export async function showLibrary(view, status) {
  status.textContent = 'reading the folder…';
  const listing = await listRecordings();
  const recordings = listing.recordings.map(recordingOf);
  document.getElementById('folder').textContent =
    `${listing.root} · ${recordings.length} recording${recordings.length === 1 ? '' : 's'}`;
  status.textContent = '';
  const state = {};
  const open = (r, ms) => { location.hash = playerHash(r, ms); };
  const render = () => {
    const shown = visible(recordings, state);
    const groups = [...new Set(shown.map((r) => r.folder))].map((f) =>
      el('section', { className: 'folder' }, el('h2', { textContent: f || listing.root }),
        el('div', { className: 'cards' }, ...shown.filter((r) => r.folder === f).map(card))));
    view.replaceChildren(filterForm(recordings, state, render), overview(shown, open), ...groups);
    if (!shown.length) view.append(el('p', { className: 'muted', textContent: 'No recordings in this range.' }));
  };
  render();
}
