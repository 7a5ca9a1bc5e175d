// The page's side of the floating bubble: the feed it shows and its requests.
export { bubbleFeed, fileTitle, type BubbleFeed, type BubbleFeedInput, type BubbleFile, type BubbleFolder, type BubbleNextFile } from "./feed";
export { BUBBLE_FEED_DELAY_MS, startBubbleFeed, type BubbleFeedSenderDeps } from "./feedSender";
export {
  BUBBLE_CREATE_FAILED, BUBBLE_NO_FOLDER, BUBBLE_NO_LIBRARY, BUBBLE_UNTITLED, handleBubbleCreateFile, handleBubbleOpenView, type BubbleRequestDeps,
} from "./requests";
