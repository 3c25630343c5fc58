// Standard base64 (RFC 4648, with padding) of raw database bytes, for browser storage.

// String.fromCharCode takes its bytes as call arguments; slices keep that under the engines' argument limits.
const SLICE_BYTES = 32_768

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = ''
  for (let start = 0; start < bytes.length; start += SLICE_BYTES) {
    // `apply` takes the typed array as it is; spreading it would walk an iterator byte by byte.
    binary += String.fromCharCode.apply(null, bytes.subarray(start, start + SLICE_BYTES) as unknown as number[])
  }
  return btoa(binary)
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}
