// The player: the recording in the video element, streamed from the key
// frame at or before the asked time and moved on to the frame at that time;
// its local time beside the picture and in the address; a zoomable timeline
// with its sections and gaps, and the folder's other recordings dimmed beside
// them, out to the folder's whole span; snapshot and export of a marked range.
import * as api from './api.js';
import { localText, parseLocal } from './time.js';
import { StreamFeed } from './stream.js';
import { Timeline } from './timeline.js';
import { folderLanes, playerHash, recordingOf } from './library.js';

const el = (tag, props = {}, ...children) => {
  const node = Object.assign(document.createElement(tag), props);
  node.append(...children.filter((c) => c != null));
  return node;
};
// Past the frame's own time, so that the element shows that frame.
const EPSILON_S = 0.001;

// The last index whose value is at most `v` in a sorted array; -1 if none.
function atOrBefore(list, v) {
  let lo = 0, hi = list.length - 1, found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid] <= v) { found = mid; lo = mid + 1; } else hi = mid - 1;
  }
  return found;
}

class Player {
  constructor(view, r, times, status, others) {
    this.r = r; this.status = status; this.others = others;
    this.times = times.times; this.keys = times.keys; this.first = times.first;
    this.streamStart = null; this.target = null;
    this.build(view);
    this.bind();
  }

  // Offsets are milliseconds after the first video frame.
  frameAtOrAfter(offset) {
    const i = atOrBefore(this.times, offset - 1) + 1;
    return this.times[Math.min(i, this.times.length - 1)];
  }
  frameIndex(offset) { return Math.max(0, atOrBefore(this.times, offset + 0.5)); }
  // The element's time is the offset after the first frame, in seconds.
  current() {
    const t = Math.max(0, this.video.currentTime - EPSILON_S) * 1000;
    return this.times[this.frameIndex(t)] ?? t;
  }
  unix(offset) { return this.first + offset; }

  build(view) {
    const r = this.r;
    this.video = el('video', { playsInline: true, preload: 'auto' });
    this.scrubImage = el('img', { className: 'scrub', alt: '' });
    this.clock = el('div', { className: 'clock mono', textContent: '' });
    this.stage = el('div', { className: 'stage' }, this.video, this.scrubImage, this.clock);
    this.canvas = el('canvas', { tabIndex: 0, ariaLabel: 'timeline' });
    this.hoverImage = el('img', { alt: '' });
    this.hoverText = el('div', { className: 'mono' });
    this.hover = el('div', { className: 'hover' }, this.hoverImage, this.hoverText);
    const button = (text, title, onclick) => el('button', { textContent: text, title, onclick });
    this.playButton = button('Play', 'Play or pause (space)', () => this.toggle());
    this.muteButton = button('Sound on', 'Sound off or on (m)', () => this.mute());
    this.format = el('select', {}, el('option', { value: 'mp4', textContent: 'MP4' }),
      el('option', { value: 'mkv', textContent: 'Matroska' }));
    this.bar = el('div');
    this.exportText = el('span', { className: 'muted' });
    const notice = r.state.kind === 'sound' ? null : el('div', {
      className: 'notice',
      textContent: `This recording is ${r.state.text}: it plays as far as it is sound. ${r.state.detail}`,
    });
    view.replaceChildren(el('div', { className: 'player' },
      el('div', { className: 'title' }, el('a', { href: '#', textContent: '← Library' }),
        el('h1', { textContent: r.path }),
        el('span', { className: 'muted', textContent: [r.video.codec, r.video.width && `${r.video.width}×${r.video.height}`].filter(Boolean).join(' · ') })),
      notice, this.stage,
      el('div', { className: 'timeline' }, this.canvas, this.hover),
      el('div', { className: 'controls' }, this.playButton,
        button('Frame ›', 'One frame on (s)', () => this.step()), this.muteButton,
        button('Snapshot', 'Download this frame as PNG', () => this.snapshot()),
        el('span', { className: 'grow' }),
        button('Mark start', 'Export from here (i)', () => this.mark('in')),
        button('Mark end', 'Export to here (o)', () => this.mark('out')), this.format,
        button('Export', 'Download the marked range', () => this.exportRange()),
        el('div', { className: 'progress' }, this.bar), this.exportText),
      el('div', { className: 'keys muted' }, keysHelp())));
    this.timeline = new Timeline(this.canvas, {
      lanes: [{ label: r.name, spans: r.sections.map((s) => ({ ...s })) }, ...this.contextLanes()],
      labels: false, offset: r.offset, frames: this.times.map((t) => this.first + t),
      view: { start: Math.min(r.start, this.first), end: Math.max(r.end, this.unix(this.times[this.times.length - 1])) },
      onSeek: (ms, span, moved, lane) => {
        this.stage.classList.remove('scrubbing');
        if (lane?.context) { if (span && !moved) location.hash = playerHash(span.recording, ms); return; }
        this.seek(ms - this.first);
      },
      onScrub: (ms) => this.scrub(ms - this.first),
      onHover: (ms, x, span) => {
        this.canvas.title = span?.recording ? `${span.recording.path}: click to open it here` : '';
        this.showHover(ms, x);
      },
    });
  }

  // The folder's other recordings, dimmed, for context: a folder's lane is
  // split into rows where its recordings overlap, so that each can be hit.
  contextLanes() {
    const color = getComputedStyle(document.documentElement).getPropertyValue('--context').trim();
    const lanes = folderLanes(this.others.filter((o) => o.id !== this.r.id)).flatMap((lane) => {
      const rows = [];
      const recordings = [...new Set(lane.spans.map((s) => s.recording))].sort((a, b) => a.start - b.start);
      for (const rec of recordings) {
        let row = rows.find((x) => x.end < rec.start);
        if (!row) rows.push(row = { label: lane.label, context: true, spans: [], end: -Infinity });
        row.spans.push(...lane.spans.filter((s) => s.recording === rec).map((s) => ({ ...s, color })));
        row.end = rec.end;
      }
      return rows;
    });
    this.canvas.style.height = `${74 + lanes.length * 14}px`;
    return lanes;
  }

  bind() {
    const v = this.video;
    for (const event of ['progress', 'loadedmetadata', 'loadeddata', 'canplay', 'waiting']) {
      v.addEventListener(event, () => { this.land(); this.overGap(); });
    }
    this.feed = new StreamFeed(v, (this.times[this.times.length - 1] + 1000) / 1000);
    this.feed.onAppended = () => { this.land(); this.overGap(); };
    v.addEventListener('play', () => { this.playButton.textContent = 'Pause'; });
    v.addEventListener('pause', () => { this.playButton.textContent = 'Play'; this.remember(); });
    v.addEventListener('error', () => { this.status.textContent = 'the stream stopped'; });
    // The time of the frame the element presents, not of its clock, which runs ahead.
    const tick = (now, frame) => {
      this.show(frame.mediaTime);
      this.frameRequest = v.requestVideoFrameCallback(tick);
    };
    this.frameRequest = v.requestVideoFrameCallback(tick);
    v.addEventListener('timeupdate', () => { if (v.paused) this.show(); });
    this.keyHandler = (e) => this.key(e);
    document.addEventListener('keydown', this.keyHandler);
  }

  close() {
    document.removeEventListener('keydown', this.keyHandler);
    this.feed.close();
  }

  // Between sections the stream has no frames: playback goes on at the next.
  overGap() {
    const v = this.video, b = v.buffered;
    if (v.paused || this.target != null) return;
    for (let i = 0; i < b.length; i++) {
      if (v.currentTime >= b.start(i) && v.currentTime < b.end(i) - 0.1) return;
    }
    for (let i = 0; i < b.length; i++) {
      if (b.start(i) > v.currentTime) { v.currentTime = b.start(i); return; }
    }
  }

  // Goes to the frame at or after `offset`.
  seek(offset) {
    const target = this.frameAtOrAfter(Math.max(0, offset));
    const key = this.keys[Math.max(0, atOrBefore(this.keys, target))] ?? 0;
    this.target = target;
    this.timeline.follow(this.unix(target));
    this.show();
    if (this.buffered(target) && this.buffered(key)) return this.land();
    this.resume = !this.video.paused;
    this.streamStart = key;
    this.feed.load(api.streamUrl(this.r.id, key / 1000), key / 1000)
      .catch((e) => { if (e.name !== 'AbortError') this.status.textContent = `stream: ${e.message}`; });
  }

  buffered(offset) {
    const t = offset / 1000 + EPSILON_S;
    const b = this.video.buffered;
    for (let i = 0; i < b.length; i++) if (t >= b.start(i) && t <= b.end(i)) return true;
    return false;
  }

  // Once the stream holds the target, shows it.
  land() {
    if (this.target == null || this.video.readyState < 1 || !this.buffered(this.target)) return;
    this.video.currentTime = this.target / 1000 + EPSILON_S;
    this.target = null;
    if (this.resume) { this.resume = false; this.video.play().catch(() => {}); }
    this.remember();
  }

  show(mediaTime) {
    const presented = mediaTime == null ? null : this.times[this.frameIndex(mediaTime * 1000)];
    const offset = this.target ?? presented ?? this.current();
    const ms = this.unix(offset);
    this.clock.textContent = localText(ms, this.r.offset);
    this.clock.dataset.offset = String(offset);
    this.timeline.follow(ms);
  }

  remember() {
    history.replaceState(null, '', playerHash(this.r, this.unix(this.target ?? this.current())));
  }

  toggle() {
    if (this.video.paused) this.video.play().catch(() => {}); else this.video.pause();
  }
  step() {
    this.video.pause();
    const i = this.frameIndex(this.target ?? this.current());
    this.seek(this.times[Math.min(i + 1, this.times.length - 1)]);
  }
  mute() {
    this.video.muted = !this.video.muted;
    this.muteButton.textContent = this.video.muted ? 'Sound off' : 'Sound on';
  }
  jump(seconds) { this.seek((this.target ?? this.current()) + seconds * 1000); }

  // One picture asked for at a time; the newest ask wins.
  picture(img, offset) {
    img.dataset.want = api.thumbnailUrl(this.r.id, this.frameAtOrAfter(offset) / 1000);
    if (img.dataset.loading) return;
    const next = () => {
      if (!img.dataset.want || img.dataset.want === img.dataset.have) { delete img.dataset.loading; return; }
      img.dataset.loading = '1';
      img.dataset.have = img.dataset.want;
      img.onload = img.onerror = next;
      img.src = img.dataset.have;
    };
    next();
  }
  scrub(offset) {
    this.stage.classList.add('scrubbing');
    this.picture(this.scrubImage, offset);
    this.clock.textContent = localText(this.unix(this.frameAtOrAfter(offset)), this.r.offset);
  }
  showHover(ms, x) {
    if (ms == null) { this.hover.style.display = 'none'; return; }
    const offset = Math.min(Math.max(0, ms - this.first), this.times[this.times.length - 1]);
    this.hover.style.display = 'block';
    this.hover.style.left = `${Math.min(Math.max(0, x - 88), this.canvas.clientWidth - 176)}px`;
    this.hoverText.textContent = localText(this.unix(this.frameAtOrAfter(offset)), this.r.offset);
    this.picture(this.hoverImage, offset);
  }

  snapshot() {
    const offset = this.target ?? this.current();
    const a = el('a', { href: api.snapshotUrl(this.r.id, offset / 1000), download: '' });
    document.body.append(a); a.click(); a.remove();
  }

  mark(which) {
    this.timeline.marks[which] = this.unix(this.target ?? this.current());
    this.timeline.draw();
  }

  async exportRange() {
    const m = this.timeline.marks;
    const from = (m.in ?? this.first) - this.first;
    const to = (m.out ?? this.unix(this.times[this.times.length - 1] + 1000)) - this.first;
    if (to <= from) { this.exportText.textContent = 'mark the end after the start'; return; }
    this.exportText.textContent = 'exporting…';
    try {
      const { id } = await api.startExport(this.r.id, from / 1000, to / 1000, this.format.value);
      for (;;) {
        const s = await api.exportStatus(id);
        this.bar.style.width = `${Math.round(s.progress * 100)}%`;
        if (s.state === 'failed') throw new Error(s.error);
        if (s.state === 'done') {
          this.exportText.textContent = `${s.name} ready`;
          const a = el('a', { href: api.exportFileUrl(id), download: s.name });
          document.body.append(a); a.click(); a.remove();
          return;
        }
        await new Promise((done) => setTimeout(done, 300));
      }
    } catch (e) {
      this.exportText.textContent = `export failed: ${e.message}`;
    }
  }

  key(e) {
    if (e.target.tagName === 'INPUT' || e.target.tagName === 'SELECT' || e.ctrlKey || e.metaKey || e.altKey) return;
    const keys = {
      ' ': () => this.toggle(), k: () => this.toggle(), s: () => this.step(), m: () => this.mute(),
      ArrowLeft: () => this.jump(-10), ArrowRight: () => this.jump(10),
      ArrowDown: () => this.jump(-60), ArrowUp: () => this.jump(60),
      '+': () => this.timeline.zoom(0.5), '=': () => this.timeline.zoom(0.5),
      '-': () => this.timeline.zoom(2), i: () => this.mark('in'), o: () => this.mark('out'),
    };
    if (!keys[e.key]) return;
    e.preventDefault();
    keys[e.key]();
  }
}

function keysHelp() {
  const items = [['space', 'play/pause'], ['←/→', '10 s'], ['↓/↑', '1 min'], ['s', 'one frame'],
    ['m', 'sound'], ['+/−, wheel', 'zoom'], ['i/o', 'mark start/end']];
  const node = el('span');
  for (const [k, what] of items) node.append(el('kbd', { textContent: k }), ` ${what}  `);
  return node;
}

let player = null;

export async function showPlayer(view, status, id, stamp) {
  player?.close();
  status.textContent = 'opening…';
  const [description, times, listing] = await Promise.all([api.describe(id), api.frameTimes(id),
    api.listRecordings().catch(() => ({ recordings: [] }))]);
  const r = recordingOf(description);
  document.getElementById('folder').textContent = r.path;
  status.textContent = '';
  if (!times.times.length) {
    view.replaceChildren(el('p', { textContent: `${r.path}: no picture to play (${r.state.text})` }));
    return;
  }
  player = new Player(view, r, times, status, listing.recordings.map(recordingOf));
  const asked = parseLocal(stamp, r.offset);
  player.seek(isNaN(asked) ? 0 : asked - times.first);
  window.player = player;
}

export function closePlayer() { player?.close(); player = null; }
