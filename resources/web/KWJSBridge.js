// The page side of the public-service script bridge. A page builds a request with
// KWJSBridgeObj (addObject for each named value), then sendBridgeObject(callback):
// the request is kept under its number and the page navigates to the bridge address,
// which the application reads through KWJSBridge_getJsonStringForObjectWithId and
// answers through KWJSBridge_retResultForObjectWithId; the callback then hears the
// result text (a JSON object, or "" for an empty one).
var KWJSBridge_objCount = 0;
var KWJSBridge_objArray = [];
var KWJSBridge_bridgeArray = [];

function KWJSBridge_jsonText(text) {
    return JSON.stringify(String(text));
}

function getBase64Image(img) {
    var canvas = document.createElement("canvas");
    canvas.width = img.naturalWidth || img.width;
    canvas.height = img.naturalHeight || img.height;
    canvas.getContext("2d").drawImage(img, 0, 0);
    return canvas.toDataURL("image/png").replace(/^data:image\/(png|jpg);base64,/, "");
}

function isObjAnArray(obj) {
    return obj !== null && typeof obj === "object" && obj.constructor !== undefined &&
        String(obj.constructor).toLowerCase().indexOf("array") !== -1;
}

function KWJSBridge_isImage(value) {
    return value !== null && typeof value === "object" && typeof value.tagName === "string" &&
        value.tagName.toLowerCase() === "img";
}

function KWJSBridgeObj_AddObjectAuxiliar(id, value) {
    if (value === undefined) return "";
    if (isObjAnArray(value)) {
        var parts = [];
        for (var i = 0; i < value.length; i++) {
            var entry = KWJSBridgeObj_AddObjectAuxiliar("obj" + i, value[i]);
            if (entry !== "") parts.push(entry);
        }
        return KWJSBridge_jsonText(id) + ": {\"value\": {" + parts.join(", ") + "}, \"type\": \"array\"}";
    }
    if (KWJSBridge_isImage(value)) {
        return KWJSBridge_jsonText(id) + ": {\"value\": " + KWJSBridge_jsonText(getBase64Image(value)) +
            ", \"type\": \"image\"}";
    }
    return KWJSBridge_jsonText(id) + ": {\"value\": " + KWJSBridge_jsonText(value) + ", \"type\": " +
        KWJSBridge_jsonText(typeof value) + "}";
}

function KWJSBridgeObj_AddObject(id, value) {
    var entry = KWJSBridgeObj_AddObjectAuxiliar(id, value);
    if (entry === "") return;
    if (this.objectJson.length > 0) this.objectJson += ", ";
    this.objectJson += entry;
}

function KWJSBridgeObj_SendObject(callback) {
    this.retObject = callback;
    KWJSBridge_objArray[KWJSBridge_objCount] = this.objectJson;
    KWJSBridge_bridgeArray[KWJSBridge_objCount] = this;
    window.location.href = "kwjsbridge://PUBLIC_SERVICE?operationId=" + KWJSBridge_objCount;
    KWJSBridge_objCount++;
}

function KWJSBridgeObj() {
    this.objectJson = "";
    this.addObject = KWJSBridgeObj_AddObject;
    this.sendBridgeObject = KWJSBridgeObj_SendObject;
}

function KWJSBridge_getJsonStringForObjectWithId(id) {
    var text = KWJSBridge_objArray[id];
    KWJSBridge_objArray[id] = "";
    return "{" + (text === undefined ? "" : text) + "}";
}

function KWJSBridge_retResultForObjectWithId(id, doDelete, result) {
    var request = KWJSBridge_bridgeArray[id];
    if (request === undefined) return;
    if (doDelete === 1) delete KWJSBridge_bridgeArray[id];
    setTimeout(function () {
        if (typeof request.retObject === "function") request.retObject(result);
    }, 0);
}
