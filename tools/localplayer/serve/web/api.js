// The server's API: recordings by id, times in seconds after the first video frame.
async function json(response) {
  const body = await response.json().catch(() => ({}));
  if (!response.ok) throw new Error(body.error || `${response.status} ${response.statusText}`);
  return body;
}

export const listRecordings = () => fetch('/api/recordings').then(json);
export const describe = (id) => fetch(`/api/recordings/${id}`).then(json);
export const frameTimes = (id) => fetch(`/api/recordings/${id}/frames`).then(json);
export const streamUrl = (id, seconds) => `/api/recordings/${id}/stream?from=${seconds.toFixed(3)}`;
export const thumbnailUrl = (id, seconds = 0) =>
  `/api/recordings/${id}/thumbnail?at=${seconds.toFixed(3)}`;
export const snapshotUrl = (id, seconds) => `/api/recordings/${id}/snapshot?at=${seconds.toFixed(3)}`;

export async function startExport(id, from, to, format) {
  const query = `from=${from.toFixed(3)}&to=${to.toFixed(3)}&format=${format}`;
  return json(await fetch(`/api/recordings/${id}/export?${query}`, { method: 'POST' }));
}
export const exportStatus = (job) => fetch(`/api/exports/${job}`).then(json);
export const exportFileUrl = (job) => `/api/exports/${job}/file`;
