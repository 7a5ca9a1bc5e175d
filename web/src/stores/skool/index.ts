export { FINDING_COMMUNITY, SIGNED_OUT, SkoolConnectionStore, type SkoolBusy, type SkoolConnectionState, type SkoolSettingsHost, type SkoolSettingsPatch } from "./connectionStore";
export { communityCategories, createSkoolPost, type CreatedSkoolPost, type SkoolCategory } from "./skoolApi";
export { POSTING, SkoolPoster, UPLOADING_IMAGE, type SkoolPostRequest, type SkoolPostResult } from "./skoolPoster";
export { skoolConnectionStore, skoolPoster } from "./nativeSkool";
